// The mix bus's eighteen parameters as hosts and presets see them, and the
// host interface's fixed answers.
#include "bus_processor_fixture.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
// Each Row holds one parameter's expected id, name, plain range, step, default, label and version
// hint. The rows are in the order the processor lists its parameters.
struct Row
{
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
    const char* label;
    int version;
    int choices; // 0 for floats, 2 for switches
};

// The eight float parameters carry an interval. The four switches and six choices are told apart
// by the choices count, 2 for a switch and 3 for a choice.
const Row rows[] {
    { "drive", "Bus Drive", 0, 100, 0.1f, 10, " %", 1, 0 },
    { "load", "Console Load", 0, 100, 0.1f, 50, " %", 1, 0 },
    { "iron", "Iron", 0, 150, 0.1f, 100, " %", 1, 0 },
    { "glue", "Glue", 0, 100, 0.1f, 55, " %", 1, 0 },
    { "output", "Output", -12, 12, 0.1f, 0, " dB", 1, 0 },
    { "character", "Bus Character", 0, 2, 1, 0, "", 1, 3 },
    { "alive", "Alive", 0, 1, 1, 1, "", 1, 2 },
    { "gainmatch", "Gain Match", 0, 1, 1, 0, "", 1, 2 },
    { "mixlink", "Dod Uduv", 0, 1, 1, 1, "", 1, 2 },
    { "sweet", "Sweet", 0, 1, 1, 1, "", 1, 2 },
    { "meterview", "Meter View", 0, 2, 1, 0, "", 1, 3 },
    { "realtimeQuality", "Realtime Quality", 0, 2, 1, 1, "", 2, 3 },
    { "bounceQuality", "Bounce Quality", 0, 2, 1, 2, "", 2, 3 },
    { "breathe", "Console Breathe", 0, 2, 1, 0, "", 3, 3 },
    { "predrive", "Pre Drive", 0, 24, 0.1f, 0, " dB", 4, 0 },
    { "aliveamount", "Pre Alive Amount", 0, 400, 1, 150, " %", 5, 0 },
    { "busaliveamount", "Bus Alive Amount", 0, 400, 1, 100, " %", 6, 0 },
    { "sweetamount", "Sweet Amount", 0, 200, 1, 100, " %", 7, 0 },
};

using ParametersTest = BusProcessorTest;
} // namespace

TEST_F (ParametersTest, EveryParameterHasItsIdNameRangeDefaultLabelAndVersionInOrder)
{
    VelmorBusAudioProcessor bus;
    const auto& parameters = bus.getParameters();
    // There are eighteen parameters in all.
    ASSERT_EQ (parameters.size(), (int) std::size (rows));

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        EXPECT_NE (parameter, nullptr);
        // A wrong type has already recorded a failure; continue skips the checks that would
        // dereference null.
        if (parameter == nullptr)
            continue;
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), row.version);
        EXPECT_EQ (parameter->getLabel(), row.label);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // Only floats have their step checked. Switches are checked by type and choices by their
        // count of texts.
        if (row.choices == 0)
            EXPECT_FLOAT_EQ (range.interval, row.interval);
        else if (row.choices == 2)
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
        else
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter)->choices.size(), row.choices);
        // Defaults are compared in plain units: 150 for Pre Alive Amount, not its normalised
        // 0.375.
        EXPECT_FLOAT_EQ (value (bus, row.id), row.defaultValue);
    }
}

TEST_F (ParametersTest, ChoicesCarryTheirTexts)
{
    VelmorBusAudioProcessor bus;
    const std::pair<const char*, juce::StringArray> choices[] {
        { "character", { "OPEN", "IRON", "PUNCH" } },
        { "meterview", { "LEVEL", "LOUDNESS", "IMAGE" } },
        { "realtimeQuality", { "ECO", "NORMAL", "HIGH" } },
        { "bounceQuality", { "ECO", "NORMAL", "HIGH" } },
        { "breathe", { "OFF", "SOFT", "DEEP" } },
    };
    for (const auto& [id, texts] : choices)
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (bus.findParameter (id))->choices, texts) << id;
}

TEST_F (ParametersTest, QualityReadsItsChoiceRoundedHalfToEven)
{
    VelmorBusAudioProcessor bus;
    // Half-way values go to the even choice: 0.5 gives 0, 1.5 gives 2, while 1.0 stays 1.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 0.5f, 0 }, { 1.0f, 1 }, { 1.5f, 2 }, { 2.0f, 2 } };
    for (const auto& [raw, expected] : cases)
    {
        // The raw value is stored directly, so the getters' own rounding is what is tested, not
        // the parameter's snapping.
        bus.getParameterState().getRawParameterValue ("realtimeQuality")->store (raw);
        bus.getParameterState().getRawParameterValue ("bounceQuality")->store (raw);
        EXPECT_EQ (bus.getRealtimeQuality(), expected) << raw;
        EXPECT_EQ (bus.getBounceQuality(), expected) << raw;
    }
}

TEST_F (ParametersTest, HostInterfaceBasics)
{
    VelmorBusAudioProcessor bus;
    EXPECT_EQ (bus.getName(), "BUS");
    // The bus reports 0.2 s of tail.
    EXPECT_DOUBLE_EQ (bus.getTailLengthSeconds(), 0.2);
    EXPECT_FALSE (bus.acceptsMidi());
    EXPECT_FALSE (bus.producesMidi());
    EXPECT_FALSE (bus.isMidiEffect());
    EXPECT_EQ (bus.getNumPrograms(), 1);

    // Only stereo in with stereo out is accepted; mono and mono-to-stereo are refused.
    juce::AudioProcessor::BusesLayout stereo, mono, mixed;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    mixed.inputBuses.add (juce::AudioChannelSet::mono());
    mixed.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (bus.isBusesLayoutSupported (stereo));
    EXPECT_FALSE (bus.isBusesLayoutSupported (mono));
    EXPECT_FALSE (bus.isBusesLayoutSupported (mixed));
}
} // namespace velmor::testing
