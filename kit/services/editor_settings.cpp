#include "velmor/kit/services/editor_settings.h"

#include "velmor/platform/user_folders.h"

#include <map>
#include <memory>

namespace velmor
{
namespace
{
// One lock per settings file for the whole process: every window of the same
// plug-in shares it (they all run on the message thread), other processes
// meet it through the lock file named after the settings file.
constexpr int settingsLockWaitMs = 2000;

juce::InterProcessLock& settingsFileLock (const juce::File& file)
{
    static std::map<juce::String, std::unique_ptr<juce::InterProcessLock>> locks;
    const auto path = file.getFullPathName();
    auto& lock = locks[path];
    if (lock == nullptr)
        lock = std::make_unique<juce::InterProcessLock> ("velmor-settings-" + juce::String::toHexString (path.hashCode64()));
    return *lock;
}
} // namespace

juce::PropertiesFile::Options makeEditorSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    // JUCE places a folder name relative to the home folder on Linux; an
    // absolute one is taken as it is, which puts the file beside the other
    // per-user settings. Without a known application-data folder the file
    // is not stored at all.
    const juce::String base (platform::applicationDataFolder());
    if (base.isNotEmpty())
        options.folderName = juce::File (base).getChildFile ("ROVAZODIZID").getFullPathName();
    else
        options.doNotSave = true;

    return options;
}

int readEditorSetting (juce::ApplicationProperties& settings, const juce::String& key, int fallback)
{
    auto* file = settings.getUserSettings();
    return file != nullptr ? file->getIntValue (key, fallback) : fallback;
}

void storeEditorSetting (juce::ApplicationProperties& settings, const juce::String& key, int value)
{
    auto* file = settings.getUserSettings();
    if (file == nullptr)
        return;

    // Every window of the plug-in, in this process or another, keeps its own
    // copy of the file and writes all of it: re-read under the file's lock
    // first, so what the others stored since this window read it survives
    // and only this key changes. The wait is bounded: a writer that hangs elsewhere must not freeze this
    // window, which then writes without the lock rather than lose the choice.
    const auto& options = settings.getStorageParameters();
    auto& lock = settingsFileLock (options.getDefaultFile());
    const bool locked = ! options.doNotSave && lock.enter (settingsLockWaitMs);

    file->reload();
    file->setValue (key, value);
    file->saveIfNeeded();

    if (locked)
        lock.exit();
}
} // namespace velmor
