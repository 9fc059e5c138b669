#pragma once

#include "kit/design/editor_controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace velmor::test
{
/** Brings up JUCE's message manager once (never torn down). */
void ensureMessageManager();

/** A control of the given kind carrying an editor control's name, title and
    caption. */
std::unique_ptr<juce::Component> makeControl (const EditorControl& control);

/** Clicks a button now, through the same path as a user's click (enabled
    check, toggling, onClick), without waiting for the message loop. */
void clickNow (juce::Button& button);

/** A fresh temporary folder for each test, removed afterwards. */
class TemporaryFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File root;
};

/** Puts the user's application-data folder at `folder` for the life of the
    object, in this process and in the processes it starts: through
    $XDG_CONFIG_HOME on POSIX; on Windows, where the folder comes from the
    user's profile, through the platform layer's override here and the
    environment variable applicationDataVariable for a started writer. */
class ScopedApplicationDataFolder
{
public:
    explicit ScopedApplicationDataFolder (const juce::File& folder);
    ~ScopedApplicationDataFolder();

    static constexpr const char* applicationDataVariable = "VELMOR_TEST_APPLICATION_DATA";

private:
    std::unique_ptr<class ScopedEnvironment> environment;
};

/** A program built beside the test binary: its build path, or on Windows
    (where the build's paths are those of the build machine) the file of that
    name in the test binary's folder. */
juce::String besideTheTests (const juce::String& buildPath);

/** Sets an environment variable for the life of the object, then restores it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const juce::String& value);
    ~ScopedEnvironment();

private:
    std::string name;
    bool hadValue = false;
    std::string previous;
};
} // namespace velmor::test

namespace juce
{
/** Readable string lists in test failures. */
void PrintTo (const StringArray& strings, std::ostream* os);
} // namespace juce
