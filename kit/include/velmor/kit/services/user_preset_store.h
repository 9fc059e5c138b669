#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmor
{
/** What differs between the two plug-ins' preset stores: folder, file
    extension, the parameter a preset never switches on, the state migration
    run on every loaded preset and the texts shown for failures. */
struct UserPresetFormat
{
    juce::String pluginFolder;       // "VELMOR PRE" or "VELMOR BUS"
    juce::String extension;          // ".velmorpre" or ".velmorbus"
    juce::String forcedOffParameter; // "levelmatch" or "gainmatch"

    /** Completes a state written by an older version (adds missing nodes). */
    std::function<void (juce::ValueTree&)> migrate;

    struct Messages
    {
        juce::String folderNotCreated, stateInvalid, notWritten, notInstalled;
        juce::String loadMissing, damaged, wrongType;
        juce::String deleteMissing, notDeleted;
    } messages;
};

/** The channel strip's store format; `migrate` runs the channel strip's state
    migrations. */
UserPresetFormat makePreUserPresetFormat (std::function<void (juce::ValueTree&)> migrate);

/** The mix bus's store format; `migrate` runs the mix bus's state migration. */
UserPresetFormat makeBusUserPresetFormat (std::function<void (juce::ValueTree&)> migrate);

/** The name a preset is stored under: trimmed, at most 64 characters, the
    nine characters < > : " / \ | ? * replaced by '-', trailing dots and
    blanks removed; an empty result becomes "User Preset". */
juce::String sanitisePresetName (const juce::String& name);

/** Longest preset name, in characters. */
constexpr int maxPresetNameLength = 64;

/** Sets the parameter `id` to 0 in a state tree and all its descendants: the
    "value" of nodes whose "id" is `id`, and any property named `id`. */
void resetParameterInState (juce::ValueTree tree, const juce::String& id);

/** The preset folder of a plug-in under a root folder name ("VELMOR TOOLS",
    or a legacy root) in the user's application-data folder; not created.
    A non-existent file when the application-data folder is unknown. */
juce::File getUserPresetFolder (const juce::String& root, const juce::String& pluginFolder);

/** Copies the preset files of a legacy folder that the target folder lacks.
    Never replaces anything in the target and never copies through symbolic
    links; failures leave that preset out. */
void copyLegacyPresets (const juce::File& legacyFolder, const juce::File& targetFolder, const juce::String& extension);

/** Presets larger than this are not loaded. */
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

/** One plug-in instance's user presets: one XML file per preset holding the
    parameter state tree. Runs on the message thread. Every failure is a
    juce::Result with a text the editor shows; a failed load leaves the
    parameter state untouched and a failed save leaves every preset file as it
    was. */
class UserPresetStore
{
public:
    /** Also copies presets from the legacy folders (migrateLegacyPresets). */
    UserPresetStore (juce::AudioProcessorValueTreeState& state, UserPresetFormat format);

    const UserPresetFormat& getFormat() const noexcept { return format; }

    /** The current preset folder. */
    juce::File getFolder() const;

    /** The file a preset of this (requested) name is saved to. */
    juce::File getUserPresetFile (const juce::String& name) const;

    /** The names of the preset files in the folder, sorted ignoring case. */
    juce::StringArray listUserPresets() const;

    /** Saves the current state under the sanitised name, or under the first
        free "name N" (N = 2, 3, ...) when that is taken; never overwrites an
        existing preset. `usedName` receives the name it was saved under. */
    juce::Result saveUserPreset (const juce::String& requestedName, juce::String& usedName);

    /** Loads a preset listed under `name`; all of it, or nothing. */
    juce::Result loadUserPreset (const juce::String& name);

    /** Deletes the preset file listed under `name`. */
    juce::Result deleteUserPreset (const juce::String& name);

    /** Reads and checks a preset file into a state tree (migrated, the forced
        parameter off) without applying it. */
    juce::Result readPresetFile (const juce::File& file, juce::ValueTree& result) const;

    /** Copies presets from the legacy roots "Razorazored", then "Velmor Tools". */
    void migrateLegacyPresets() const;

private:
    juce::AudioProcessorValueTreeState& state;
    UserPresetFormat format;

    juce::File findListedFile (const juce::String& name) const;
};
} // namespace velmor
