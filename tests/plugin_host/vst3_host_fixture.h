#pragma once

// Loads a built plug-in module as a host does, through JUCE's VST3 hosting,
// headless. Each host-test binary links velmor_vst3_host_fixture, which
// holds main (vst3_host_main.cpp): the console link's shared memory of every
// instance and the editors' settings files go to a place of the run's own
// (host_system.h), set before any module is loaded and removed afterwards. A
// program with a main of its own (a peer process a test starts) may use the
// loader too. A binary that tests one module derives
// its tests from Vst3HostTest and defines vst3BundlePath; one that tests
// several makes a Vst3Module for each.

#include "plugin_host/host_system.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velmor::testing
{
// Defined by each binary whose tests derive from Vst3HostTest: the bundle
// they load.
extern const char* const vst3BundlePath;

// One built module (a .vst3 bundle) and the instances a host makes of it.
class Vst3Module
{
public:
    explicit Vst3Module (juce::String bundle) : bundlePath (std::move (bundle)) {}

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512);
    juce::PluginDescription describe();
    const juce::String& getBundlePath() const noexcept { return bundlePath; }

private:
    juce::String bundlePath;
    juce::VST3PluginFormat format;
};

// The plug-in's own parameters, without the bypass switch the VST3 wrapper
// adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance);

// Seeded values for every parameter but the gain-match switches (a
// measurement is an action, not a setting).
void setRandomValues (juce::AudioPluginInstance& instance, unsigned seed);

class Vst3HostTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        return module.createInstance (rate, block);
    }
    juce::PluginDescription describe() { return module.describe(); }

    Vst3Module module { vst3BundlePath };
};

// The plug-in's own state chunk as XML, as the host's saved state carries it
// (wrapped as the VST3 component's state); null when it does not read.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance);

// The console link's shared-memory blocks left by the run's instances.
std::vector<std::string> sharedMemoryLeft();
} // namespace velmor::testing
