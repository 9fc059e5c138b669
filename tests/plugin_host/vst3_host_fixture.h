#pragma once

// Loads a built plug-in module as a host does, through JUCE's VST3 hosting,
// headless. Each host-test binary defines vst3BundlePath and links
// vst3_host_fixture.cpp, which holds main: the console link's shared memory
// of every instance and the editors' settings files go to a directory of the
// run's own, set before any module is loaded and removed afterwards.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velmor::testing
{
// Defined by each host-test binary: the bundle it loads.
extern const char* const vst3BundlePath;

// The runtime directory the console link's shared memory goes to.
const std::filesystem::path& vst3RuntimeDirectory();

class Vst3HostTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512);
    juce::PluginDescription describe();

    // The plug-in's own parameters, without the bypass switch the VST3
    // wrapper adds.
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance);

    juce::VST3PluginFormat format;
};

// The names of the symbols the module's binary exports, sorted and joined
// by spaces.
juce::String exportedSymbols (const juce::String& binary);

// Shared-memory files left in the runtime directory.
std::vector<std::string> sharedMemoryLeft();
} // namespace velmor::testing
