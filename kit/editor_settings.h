#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmor
{
/** Storage options of an editor's settings file ("colourSet",
    "interfaceSize"): application name "VELMOR PRE" or "VELMOR BUS", suffix
    "settings", folder "ROVAZODIZID" in the user's application-data folder
    (POSIX: $XDG_CONFIG_HOME or ~/.config, never a visible folder in home),
    per user, XML, saved 3 s after a change. */
juce::PropertiesFile::Options makeEditorSettingsOptions (const juce::String& applicationName);
} // namespace velmor
