// Loads the built VELMOR PRE module as a host does, through JUCE's VST3
// hosting, and checks it from the outside, its editor included. Headless: no
// display is needed.
#include "plugin_host/vst3_host_fixture.h"

#include <cmath>

namespace velmor::testing
{
const char* const vst3BundlePath = VELMOR_PRE_VST3_BUNDLE;

namespace
{
TEST_F (Vst3HostTest, TheModuleDescribesItself)
{
    const auto description = describe();
    EXPECT_EQ (description.name, "VELMOR PRE");
    EXPECT_EQ (description.manufacturerName, "VELMOR TOOLS");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3HostTest, SixteenParametersWithNamesRangesDefaultsAndTexts)
{
    struct Row
    {
        const char* name;
        float defaultNormalised;
        const char* lowest;
        const char* highest;
        const char* atDefault;
    };

    const float lowCutDefault = std::pow ((50.0f - 20.0f) / 380.0f, std::log (0.5f) / std::log (70.0f / 380.0f));

    const Row rows[] = {
        { "Input", 0.5f, "-24.0", "24.0", "0.0" },
        { "Preamp", 0.0f, "12", "4K", "12" },
        { "Eco Quality", 0.0f, "Off", "On", "Off" },
        { "Headroom", 20.4f / 24.0f, "0.0", "24.0", "20.4" },
        { "Texture", 100.0f / 150.0f, "0.0", "150.0", "100.0" },
        { "Mix", 1.0f, "0", "100", "100" },
        { "Output", 24.0f / 36.0f, "-24.0", "12.0", "0.0" },
        { "Alive", 1.0f, "Off", "On", "On" },
        { "Dod Uduv", 0.0f, "Off", "On", "Off" },
        { "Gain Match", 0.0f, "Off", "On", "Off" },
        { "Low Cut", 0.0f, "OFF", "400 Hz", "OFF" },
        { "Low Cut Slope", 0.5f, "6 dB/oct", "Bessel 12 dB/oct", "12 dB/oct" },
        { "Low Cut Frequency", lowCutDefault, "20.0", "400.0", "50.0" },
        { "Low Cut Enabled", 0.0f, "Off", "On", "Off" },
        { "Realtime Neural Quality", 0.0f, "NORMAL", "HIGH", "NORMAL" },
        { "Bounce Quality", 1.0f, "ECO", "HIGH", "HIGH" },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto parameters = ownParameters (*instance);
    ASSERT_EQ (parameters.size(), (int) std::size (rows));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = rows[i];
        auto* parameter = parameters[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_NEAR (parameter->getDefaultValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_NEAR (parameter->getValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_EQ (parameter->getText (0.0f, 100), row.lowest);
        EXPECT_EQ (parameter->getText (1.0f, 100), row.highest);
        EXPECT_EQ (parameter->getText (row.defaultNormalised, 100), row.atDefault);
    }
}

TEST_F (Vst3HostTest, StateRestoredIntoAFreshInstanceGivesIdenticalParameters)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    auto sourceParameters = ownParameters (*source);
    // Values on the parameters' own steps (the model choice at "25").
    const float settings[] = { 0.3f, 5.0f / 7.0f, 1.0f, 0.2f, 0.9f, 0.55f, 0.1f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.66f, 1.0f, 1.0f, 0.5f };
    for (int i = 0; i < sourceParameters.size(); ++i)
        sourceParameters[i]->setValueNotifyingHost (settings[i]);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = createInstance();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    const auto targetParameters = ownParameters (*target);

    for (int i = 0; i < sourceParameters.size(); ++i)
    {
        SCOPED_TRACE (sourceParameters[i]->getName (100));
        EXPECT_NEAR (targetParameters[i]->getValue(), sourceParameters[i]->getValue(), 1.0e-5f);
        EXPECT_EQ (targetParameters[i]->getCurrentValueAsText(), sourceParameters[i]->getCurrentValueAsText());
    }
}

TEST_F (Vst3HostTest, PreparedInstancesReportALatencyAndPassAudio)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const int latency = instance->getLatencySamples();
    EXPECT_GE (latency, 0);
    EXPECT_LT (latency, 48000);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    instance->releaseResources();
}

TEST_F (Vst3HostTest, FiftyInstancesLeaveNoSharedMemoryBehind)
{
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < 50; ++i)
        {
            instances.push_back (createInstance());
            ASSERT_NE (instances.back(), nullptr) << i;
        }
    }

    const auto left = sharedMemoryLeft();
    EXPECT_TRUE (left.empty()) << left.size() << " files, the first " << left.front();
}

TEST_F (Vst3HostTest, TheEditorOpensAtItsSizeAndClosesBeforeItsInstance)
{
    // Twice: a second editor on a fresh instance of the same module.
    for (int round = 0; round < 2; ++round)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // No settings file yet: the default size, 1408 x 680.
        EXPECT_EQ (editor->getWidth(), 1408);
        EXPECT_EQ (editor->getHeight(), 680);

        editor.reset();
        instance.reset();
    }
}

TEST (Vst3Module, ExportsOnlyTheVst3EntryPoints)
{
    const auto binary = juce::String (vst3BundlePath) + "/Contents/x86_64-linux/VELMOR PRE.so";
    ASSERT_TRUE (juce::File (binary).existsAsFile()) << binary;
    EXPECT_EQ (exportedSymbols (binary), "GetPluginFactory ModuleEntry ModuleExit");
}
} // namespace
} // namespace velmor::testing
