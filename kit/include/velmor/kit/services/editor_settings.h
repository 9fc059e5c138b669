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

/** An integer of the settings file, or the fallback when the file cannot be
    opened or lacks the key. */
int readEditorSetting (juce::ApplicationProperties& settings, const juce::String& key, int fallback);

/** Stores an integer and saves the file if needed; nothing happens when the
    file cannot be opened. The file is read again first, under a lock every
    window and process of the plug-in shares, so keys other windows stored
    meanwhile are kept: the last choice of each key survives. */
void storeEditorSetting (juce::ApplicationProperties& settings, const juce::String& key, int value);
} // namespace velmor
