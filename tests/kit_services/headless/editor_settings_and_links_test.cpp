#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/services/web_link.h"

#include "velmor/platform/web_browser.h"

#include "kit_services_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace velmor;

class TemporaryHome : public test::TemporaryFolderTest
{
};

#ifndef _WIN32
// The settings file goes beside the user's other settings, never into a
// visible folder of the home folder, and keeps its Windows file name.
TEST_F (TemporaryHome, EditorSettingsLiveInTheApplicationDataFolder)
{
    test::ScopedEnvironment home ("HOME", root.getFullPathName());

    struct Case
    {
        const char* config; // XDG_CONFIG_HOME, nullptr for unset
        const char* expectedFolder;
    };
    const juce::String configured = root.getChildFile ("config").getFullPathName();
    for (const auto& c : { Case { nullptr, ".config/ROVAZODIZID" }, Case { "config", "config/ROVAZODIZID" } })
    {
        std::unique_ptr<test::ScopedEnvironment> config;
        if (c.config != nullptr)
            config = std::make_unique<test::ScopedEnvironment> ("XDG_CONFIG_HOME", configured);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        for (const char* application : { "VELMOR PRE", "VELMOR BUS" })
        {
            const auto options = makeEditorSettingsOptions (application);
            EXPECT_EQ (options.getDefaultFile(),
                       root.getChildFile (c.expectedFolder).getChildFile (juce::String (application) + ".settings"));
            EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
            EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
            EXPECT_FALSE (options.ignoreCaseOfKeyNames);

            juce::ApplicationProperties settings;
            settings.setStorageParameters (options);
            settings.getUserSettings()->setValue ("colourSet", 3);
            ASSERT_TRUE (settings.getUserSettings()->saveIfNeeded());
            EXPECT_TRUE (options.getDefaultFile().existsAsFile());
        }
    }
    EXPECT_FALSE (root.getChildFile ("ROVAZODIZID").exists());
}
#else
// The settings file is the user settings file of the application in the
// folder "ROVAZODIZID" of the roaming application-data folder.
TEST_F (TemporaryHome, EditorSettingsLiveInTheApplicationDataFolder)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    for (const char* application : { "VELMOR PRE", "VELMOR BUS" })
    {
        const auto options = makeEditorSettingsOptions (application);
        EXPECT_EQ (options.getDefaultFile(), appData.getChildFile ("ROVAZODIZID").getChildFile (juce::String (application) + ".settings"));
    }

    test::ScopedApplicationDataFolder elsewhere (root);
    const auto options = makeEditorSettingsOptions ("VELMOR PRE");
    EXPECT_EQ (options.getDefaultFile(), root.getChildFile ("ROVAZODIZID\\VELMOR PRE.settings"));
    juce::ApplicationProperties settings;
    settings.setStorageParameters (options);
    settings.getUserSettings()->setValue ("colourSet", 3);
    ASSERT_TRUE (settings.getUserSettings()->saveIfNeeded());
    EXPECT_TRUE (options.getDefaultFile().existsAsFile());
}
#endif

// Every window keeps its own copy of the settings file and another host may
// run the plug-in in another process: whoever stores a key last must not wipe
// the keys the others stored after it read the file.
TEST_F (TemporaryHome, EditorSettingsKeepTheKeysOtherWindowsAndProcessesStored)
{
    test::ensureMessageManager();
    test::ScopedApplicationDataFolder config (root);

    auto storeInAnotherProcess = [] (const char* key, int value) {
        juce::ChildProcess writer;
        ASSERT_TRUE (writer.start (juce::StringArray { test::besideTheTests (VELMOR_SETTINGS_WRITER_PATH), "VELMOR PRE", key, juce::String (value) }, 0));
        ASSERT_TRUE (writer.waitForProcessToFinish (60000));
        ASSERT_EQ (writer.getExitCode(), 0u);
    };
    auto stored = [] (const char* key) {
        juce::ApplicationProperties fresh;
        fresh.setStorageParameters (makeEditorSettingsOptions ("VELMOR PRE"));
        return fresh.getUserSettings()->getIntValue (key, -1);
    };

    // Two windows of one process, both open before either stores anything.
    juce::ApplicationProperties first, second;
    first.setStorageParameters (makeEditorSettingsOptions ("VELMOR PRE"));
    second.setStorageParameters (makeEditorSettingsOptions ("VELMOR PRE"));
    ASSERT_NE (first.getUserSettings(), nullptr);
    ASSERT_NE (second.getUserSettings(), nullptr);

    storeEditorSetting (second, "colourSet", 3);
    storeEditorSetting (first, "interfaceSize", 2);
    EXPECT_EQ (stored ("colourSet"), 3);
    EXPECT_EQ (stored ("interfaceSize"), 2);

    // Another process chooses a colour set while both windows stay open; then
    // each window stores its own key.
    storeInAnotherProcess ("colourSet", 4);
    storeEditorSetting (first, "interfaceSize", 0);
    EXPECT_EQ (stored ("colourSet"), 4);
    EXPECT_EQ (stored ("interfaceSize"), 0);

    storeInAnotherProcess ("interfaceSize", 1);
    storeEditorSetting (second, "colourSet", 2);
    EXPECT_EQ (stored ("colourSet"), 2);
    EXPECT_EQ (stored ("interfaceSize"), 1);
}

TEST (WebLinks, GoThroughTheInjectedOpener)
{
    juce::StringArray opened;
    const auto previous = setWebLinkOpener ([&] (const juce::URL& url) {
        opened.add (url.toString (true));
        return false;
    });
    EXPECT_FALSE (openWebLink (juce::URL ("https://example.org/a")));
    setWebLinkOpener (previous);
    EXPECT_EQ (opened, juce::StringArray ("https://example.org/a"));
}

#ifndef _WIN32
// The system opener runs xdg-open with the address as its one argument and
// no shell in between; here a stand-in xdg-open records what it was given.
TEST_F (TemporaryHome, BrowserOpenerPassesTheAddressAsOneArgument)
{
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto record = root.getChildFile ("arguments");
    const auto fake = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\nmv \""
                                       + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));
    test::ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");

    const std::string address = "https://example.org/a;b?c=$(touch${IFS}pwned)&d='e'";
    ASSERT_TRUE (platform::openInBrowser (address));

    for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (record.existsAsFile());
    EXPECT_EQ (record.loadFileAsString(), "1\n" + juce::String (address) + "\n");
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}
#endif

// Only plain http(s) addresses reach the system's opener.
TEST (WebLinks, TheSystemOpenerRefusesAnythingButAPlainWebAddress)
{
    for (const char* refused : { "file:///etc/passwd", "-h", "https://a b", "javascript:alert(1)", "", "https://a\tb",
                                 "mailto:x@example.org", "C:\\Windows\\notepad.exe", "\\\\server\\share" })
        EXPECT_FALSE (platform::openInBrowser (refused)) << refused;
}
} // namespace
