// Stores one editor setting from a process of its own, as a second host
// running the plug-in would: editor_settings_writer <application> <key> <value>.
// The settings folder comes from the inherited $XDG_CONFIG_HOME (POSIX) or
// the tests' application-data variable (Windows, see
// ScopedApplicationDataFolder).

#include "velmor/kit/services/editor_settings.h"
#include "velmor/platform/user_folders.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

#ifdef _WIN32
    if (const char* folder = std::getenv ("VELMOR_TEST_APPLICATION_DATA"); folder != nullptr && folder[0] != '\0')
        velmor::platform::setApplicationDataFolderOverride (folder);
#endif

    juce::MessageManager::getInstance();
    {
        juce::ApplicationProperties settings;
        settings.setStorageParameters (velmor::makeEditorSettingsOptions (argv[1]));
        velmor::storeEditorSetting (settings, argv[2], juce::String (argv[3]).getIntValue());
    }
    juce::MessageManager::deleteInstance();
    return 0;
}
