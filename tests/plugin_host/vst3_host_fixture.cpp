#include "plugin_host/vst3_host_fixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace velmor::testing
{
namespace
{
std::filesystem::path runtimeDirectory;
} // namespace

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
        const float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
        if (parameter->getName (100) != "Gain Match")
            parameter->setValueNotifyingHost (value);
    }
}

std::vector<std::string> sharedMemoryLeft()
{
    return consoleSharedMemoryLeft (runtimeDirectory);
}
} // namespace velmor::testing

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    velmor::testing::runtimeDirectory = velmor::testing::makeRunDirectory();
    if (velmor::testing::runtimeDirectory.empty())
        return 2;
    velmor::testing::keepModulesInRunDirectory (velmor::testing::runtimeDirectory);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (velmor::testing::runtimeDirectory, ignored);
    return result;
}
