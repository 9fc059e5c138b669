#pragma once

// Loads a plug-in module the way a VST3 host of the system does, through JUCE's VST3
// hosting, and says plainly why when it cannot.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

namespace velmor::session
{
// A module or its instance could not be had: the bundle and the reason.
class ModuleError : public std::runtime_error
{
public:
    ModuleError (const juce::File& bundle, const juce::String& reason);
};

class ModuleHost
{
public:
    // Checks the bundle (folder, the system's binary, loadable, exporting the VST3
    // factory) and reads its one plug-in's description; throws ModuleError
    // naming the bundle when any of that fails or the plug-in is not
    // `expectedName`.
    ModuleHost (const juce::File& bundle, const juce::String& expectedName);

    // A new instance prepared for nothing yet. Throws ModuleError.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

    const juce::File& getBundle() const noexcept { return bundle; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

private:
    juce::File bundle;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

// The bundle of `productName` in the folder Linux hosts search (~/.vst3).
juce::File installedBundle (const juce::String& productName);
} // namespace velmor::session
