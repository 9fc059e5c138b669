// Loads the built VELMOR BUS module as a host does, through JUCE's VST3
// hosting, and checks it from the outside. Headless: no display is needed.
#include "plugin_host/vst3_host_fixture.h"

#include <cmath>

namespace velmor::testing
{
// The bundle path comes from the VELMOR_BUS_VST3_BUNDLE build definition. It is declared in
// velmor::testing itself, outside the anonymous namespace that holds the tests.
const char* const vst3BundlePath = VELMOR_BUS_VST3_BUNDLE;

namespace
{
TEST_F (Vst3HostTest, TheModuleDescribesItself)
{
    const auto description = describe();
    EXPECT_EQ (description.name, "VELMOR BUS");
    EXPECT_EQ (description.manufacturerName, "VELMOR TOOLS");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3HostTest, EighteenParametersWithNamesDefaultsAndTexts)
{
    struct Row
    {
        const char* name;
        float defaultNormalised;
        const char* lowest;
        const char* highest;
    };

    // Defaults are normalised: Iron is 100/150 ≈ 0.667, Pre Alive Amount 150/400 = 0.375 and
    // Realtime Quality choice 1 of 0..2 is 0.5. The texts at 0 and 1 show one decimal for the %
    // and dB floats, none for the amounts, and Off/On for switches.
    const Row rows[] {
        { "Bus Drive", 0.1f, "0.0", "100.0" },         { "Console Load", 0.5f, "0.0", "100.0" },
        { "Iron", 100.0f / 150.0f, "0.0", "150.0" },   { "Glue", 0.55f, "0.0", "100.0" },
        { "Output", 0.5f, "-12.0", "12.0" },           { "Bus Character", 0.0f, "OPEN", "PUNCH" },
        { "Alive", 1.0f, "Off", "On" },                { "Gain Match", 0.0f, "Off", "On" },
        { "Dod Uduv", 1.0f, "Off", "On" },             { "Sweet", 1.0f, "Off", "On" },
        { "Meter View", 0.0f, "LEVEL", "IMAGE" },      { "Realtime Quality", 0.5f, "ECO", "HIGH" },
        { "Bounce Quality", 1.0f, "ECO", "HIGH" },     { "Console Breathe", 0.0f, "OFF", "DEEP" },
        { "Pre Drive", 0.0f, "0.0", "24.0" },          { "Pre Alive Amount", 150.0f / 400.0f, "0", "400" },
        { "Bus Alive Amount", 0.25f, "0", "400" },     { "Sweet Amount", 0.5f, "0", "200" },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto parameters = ownParameters (*instance);
    ASSERT_EQ (parameters.size(), (int) std::size (rows));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (parameters[i]->getName (100), row.name);
        // The tolerance of 1e-4 absorbs the rounding in fractions such as 100/150.
        EXPECT_NEAR (parameters[i]->getDefaultValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_EQ (parameters[i]->getText (0.0f, 100), row.lowest);
        EXPECT_EQ (parameters[i]->getText (1.0f, 100), row.highest);
    }
}

TEST_F (Vst3HostTest, StateRestoredIntoAFreshInstanceGivesIdenticalParameters)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    auto sourceParameters = ownParameters (*source);
    // Every parameter except Gain Match is set to 0.5 or 1.0 in turn. Gain Match is skipped
    // because a saved state always stores it off.
    for (int i = 0; i < sourceParameters.size(); ++i)
        if (sourceParameters[i]->getName (100) != "Gain Match")
            sourceParameters[i]->setValueNotifyingHost (i % 2 == 0 ? 0.5f : 1.0f);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = createInstance();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    const auto targetParameters = ownParameters (*target);
    for (int i = 0; i < sourceParameters.size(); ++i)
        EXPECT_EQ (targetParameters[i]->getCurrentValueAsText(), sourceParameters[i]->getCurrentValueAsText())
            << sourceParameters[i]->getName (100);
}

TEST_F (Vst3HostTest, PreparedInstancesReportTheirLatencyAndPassAudio)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    // The module prepares when the host activates it and then tells the host
    // its latency through a component restart, delivered on the message
    // thread.
    for (int waited = 0; waited < 60000 && instance->getLatencySamples() == 0; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const int latency = instance->getLatencySamples();
    EXPECT_EQ (latency, 178) << "the mix bus's latency at 48 kHz";

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.02f * (float) (b * 512 + i)));
        instance->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                // The energy is the sum of squares over 20 blocks of 2 × 512 samples. A 0.3 sine
                // gives about 0.045 per sample, roughly 920 in all, so the check for more than 1.0
                // only rules out silence.
                energy += buffer.getSample (c, i) * buffer.getSample (c, i);
            }
    }
    EXPECT_GT (energy, 1.0);
    instance->releaseResources();
}

TEST_F (Vst3HostTest, TwentyInstancesLeaveNoSharedMemoryBehind)
{
    {
        // The scope closes before the check, so all twenty instances are destroyed first.
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < 20; ++i)
        {
            instances.push_back (createInstance());
            ASSERT_NE (instances.back(), nullptr) << i;
        }
    }

    const auto left = sharedMemoryLeft();
    // left.front() is reached only when the expectation fails, that is when left is not empty.
    EXPECT_TRUE (left.empty()) << left.size() << " files, the first " << left.front();
}

TEST (Vst3Module, ExportsOnlyTheVst3EntryPoints)
{
    // This is the Linux x86_64 path inside the bundle.
    const auto binary = juce::String (vst3BundlePath) + "/Contents/x86_64-linux/VELMOR BUS.so";
    ASSERT_TRUE (juce::File (binary).existsAsFile()) << binary;
    // The module must export exactly these three names and nothing else.
    EXPECT_EQ (exportedSymbols (binary), "GetPluginFactory ModuleEntry ModuleExit");
}
} // namespace
} // namespace velmor::testing
