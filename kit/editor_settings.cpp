#include "kit/editor_settings.h"

#include "platform/user_folders.h"

namespace velmor
{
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
    if (auto* file = settings.getUserSettings())
    {
        file->setValue (key, value);
        file->saveIfNeeded();
    }
}
} // namespace velmor
