/*
 * Loads one built module through JUCE's VST3 format and provides helpers around its instances.
 * describe scans the hosted binary and expects exactly one plug-in type; createInstance builds an
 * instance from that description. The free helpers select the plug-in's own parameters, set seeded
 * values, and extract the plug-in's chunk from the host's saved state. Failures are reported
 * through gtest's non-fatal expectations and yield empty values, so the test keeps running.
 */
#include "plugin_host/vst3_host_fixture.h"

#include <random>

namespace velmor::testing
{
std::unique_ptr<juce::AudioPluginInstance> Vst3Module::createInstance (double rate, int block)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::PluginDescription Vst3Module::describe()
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, hostedModulePath (bundlePath));
    EXPECT_EQ (types.size(), 1);
    // With no type found, a default description is returned, and createInstance then fails with
    // JUCE's error text.
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add (parameter);
    return result;
}

void setRandomValues (juce::AudioPluginInstance& instance, unsigned seed)
{
    std::mt19937 random (seed);
    for (auto* parameter : ownParameters (instance))
    {
        // A value is drawn for every parameter, including the skipped one. Each parameter's value
        // therefore depends only on the seed and its position.
        const float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
        if (parameter->getName (100) != "Gain Match")
            parameter->setValueNotifyingHost (value);
    }
}

std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock chunk;
    // The host state's IComponent element carries the plug-in chunk as base64; a missing element
    // or bad base64 gives null.
    if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
}
} // namespace velmor::testing
