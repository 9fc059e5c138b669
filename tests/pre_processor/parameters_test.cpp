// The parameter layout: ids, names, ranges, defaults and text rules.
#include "processor_test_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "velmor/pre/processor/pre_parameters.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
// The expected description of one parameter: its id, the name hosts show, the plain range ends,
// the plain default and the version hint.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    // The four parameters with version 2 come last in the table.
    int version;
};

// Hosts list the parameters in this order.
const ParameterRow parameterTable[] = {
    { "input", "Input", -24.0f, 24.0f, 0.0f, 1 },
    { "model", "Preamp", 0.0f, 7.0f, 0.0f, 1 },
    { "eco", "Eco Quality", 0.0f, 1.0f, 0.0f, 1 },
    { "headroom", "Headroom", 0.0f, 24.0f, 20.4f, 1 },
    { "texture", "Texture", 0.0f, 150.0f, 100.0f, 1 },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, 1 },
    { "output", "Output", -24.0f, 12.0f, 0.0f, 1 },
    { "alive", "Alive", 0.0f, 1.0f, 1.0f, 1 },
    { "mixlink", "Dod Uduv", 0.0f, 1.0f, 0.0f, 1 },
    { "levelmatch", "Gain Match", 0.0f, 1.0f, 0.0f, 1 },
    { "lowcut", "Low Cut", 0.0f, 12.0f, 0.0f, 1 },
    { "lowcutslope", "Low Cut Slope", 0.0f, 2.0f, 1.0f, 1 },
    { "lowcutfreq", "Low Cut Frequency", 20.0f, 400.0f, 50.0f, 2 },
    { "lowcutenabled", "Low Cut Enabled", 0.0f, 1.0f, 0.0f, 2 },
    { "realtimeQuality", "Realtime Neural Quality", 0.0f, 1.0f, 0.0f, 2 },
    { "bounceQuality", "Bounce Quality", 0.0f, 2.0f, 2.0f, 2 },
};

class ParametersTest : public ProcessorTest
{
};

TEST_F (ParametersTest, EveryParameterHasItsIdNameRangeDefaultAndVersionInOrder)
{
    auto processor = makeProcessor();
    const auto& list = processor->getParameters();
    // Stops the test if the count differs, since the loop indexes the table by the list's index.
    ASSERT_EQ (list.size(), (int) std::size (parameterTable));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        // A parameter of another type becomes a null pointer and a failed check instead of a bad
        // access, and the remaining checks for it are skipped.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        EXPECT_NE (parameter, nullptr);
        if (parameter == nullptr)
            continue;

        EXPECT_EQ (parameter->getParameterID(), row.id);
        // A length limit of 100 lets the full name through untruncated.
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), row.version);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.start);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.end);
        // The default is held normalised, so it is mapped back to the plain range before
        // comparing.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1.0e-5f);
        // A new processor must also hold that default as its live value.
        EXPECT_NEAR (value (*processor, row.id), row.defaultValue, 1.0e-5f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }
}

TEST_F (ParametersTest, FloatRangesStepAndSkewAsTheControlsExpect)
{
    auto processor = makeProcessor();

    for (const char* id : { "input", "headroom", "texture", "mix", "output" })
    {
        SCOPED_TRACE (id);
        const auto& range = processor->findParameter (id)->getNormalisableRange();
        // Steps of 0.1 and a linear mapping for these five.
        EXPECT_FLOAT_EQ (range.interval, 0.1f);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
    }

    const auto& lowCut = processor->findParameter ("lowcutfreq")->getNormalisableRange();
    // An interval of 0 makes the frequency continuous.
    EXPECT_FLOAT_EQ (lowCut.interval, 0.0f);
    // With JUCE's skewed mapping, plain = 20 + 380 * p^(1 / skew); at p = 0.5 that is 20 + 380 *
    // 0.184, about 90, so the middle of the control sits at 90 Hz.
    EXPECT_NEAR (lowCut.skew, 0.40974f, 1.0e-4f);
    EXPECT_NEAR (lowCut.convertFrom0to1 (0.5f), 90.0f, 1.0e-3f);
}

TEST_F (ParametersTest, ValuesShowAsTextAndTextsReadAsValues)
{
    auto processor = makeProcessor();

    struct ToText { const char* id; float plain; const char* text; };
    const ToText toText[] = {
        { "mix", 37.5f, "38" },          // ties to even
        { "mix", 36.5f, "36" },
        { "mix", 100.0f, "100" },
        { "lowcutfreq", 123.456f, "123.5" },
        { "lowcutfreq", 50.0f, "50.0" },
        { "input", -24.0f, "-24.0" },
        { "model", 7.0f, "4K" },
        { "model", 6.0f, "RED" },
        { "lowcut", 12.0f, "400 Hz" },
        { "lowcutslope", 2.0f, "Bessel 12 dB/oct" },
        { "realtimeQuality", 1.0f, "HIGH" },
        { "bounceQuality", 0.0f, "ECO" },
    };

    // The other ids go through getText on the normalised value, so their plain values show as
    // names or labelled numbers, for example model 7 as 4K and lowcut 12 as 400 Hz.
    for (const auto& c : toText)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        auto* parameter = processor->findParameter (c.id);
        // The text functions themselves, without the range's snapping.
        if (juce::String (c.id) == "mix")
            EXPECT_EQ (velmor::pre::mixValueToText (c.plain, 10), c.text);
        else if (juce::String (c.id) == "lowcutfreq")
            EXPECT_EQ (velmor::pre::lowCutFreqValueToText (c.plain, 10), c.text);
        else
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.plain), 100), c.text);
    }

    // Text is read back to a plain value; numbers outside the range land on its nearest end, so
    // mix 250 gives 100 and -3 gives 0.
    struct FromText { const char* id; const char* text; float plain; };
    const FromText fromText[] = {
        { "mix", "250", 100.0f },
        { "mix", "-3", 0.0f },
        { "mix", "42", 42.0f },
        { "lowcutfreq", "123.5", 123.5f },
        { "lowcutfreq", "1000", 400.0f }, // the range clamps
        { "model", "RED", 6.0f },
    };

    for (const auto& c : fromText)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        auto* parameter = processor->findParameter (c.id);
        // getValueForText returns a normalised value, which is mapped back to plain here.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.plain, 1.0e-3f);
    }

    EXPECT_EQ (processor->findParameter ("output")->getLabel(), " dB");
    EXPECT_EQ (processor->findParameter ("lowcutfreq")->getLabel(), " Hz");
    EXPECT_EQ (processor->findParameter ("texture")->getLabel(), " %");
}

TEST_F (ParametersTest, APlainValueWriteSnapsToTheRangeAndIgnoresUnknownIdsAndNonFiniteValues)
{
    auto processor = makeProcessor();
    // 30 lies above the output maximum of 12, so the stored value is 12.
    processor->setParameterValue ("output", 30.0f);
    EXPECT_FLOAT_EQ (value (*processor, "output"), 12.0f);

    // An unknown id must not change a single byte of the saved state.
    const auto before = saveState (*processor);
    processor->setParameterValue ("nosuchparameter", 1.0f);
    EXPECT_EQ (saveState (*processor), before);

    // A NaN write leaves input at 0, which is both its default and its value before the call.
    processor->setParameterValue ("input", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (value (*processor, "input"), 0.0f);
}

TEST_F (ParametersTest, QualityAndModelIndexReadTheirParameters)
{
    auto processor = makeProcessor();
    // The getters do not return the raw parameters. With the defaults realtimeQuality 0 and eco 0,
    // the realtime quality reads 1; realtimeQuality 1 reads 2; and eco on reads 0 even then.
    // Bounce quality reads as its parameter, which defaults to 2.
    EXPECT_EQ (processor->getRealtimeQuality(), 1);
    EXPECT_EQ (processor->getBounceQuality(), 2);

    set (*processor, "realtimeQuality", 1.0f);
    EXPECT_EQ (processor->getRealtimeQuality(), 2);
    set (*processor, "eco", 1.0f);
    EXPECT_EQ (processor->getRealtimeQuality(), 0);
    set (*processor, "bounceQuality", 0.0f);
    EXPECT_EQ (processor->getBounceQuality(), 0);

    set (*processor, "model", 5.0f);
    EXPECT_EQ (processor->getModelIndex(), 5);
}

TEST_F (ParametersTest, HostInterfaceBasics)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "PRE");
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.18);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default"); // hosts and validators want a name

    using Set = juce::AudioChannelSet;
    struct Layout { const char* name; Set in, out; bool supported; };
    // Only matching mono or stereo pairs are accepted; a mono-to-stereo pair and 5.1 are refused.
    const Layout layouts[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), l.supported);
    }

    // The chain reports its latency to the host, and host bypass gives the
    // input delayed by exactly that latency.
    processor->prepareToPlay (48000.0, 256);
    const int latency = processor->getLatencySamples();
    EXPECT_GT (latency, 0);
    // The reported latency must equal the chain's own, read through the test hook.
    EXPECT_EQ (latency, velmor::AudioPathAccess::chain (*processor).getLatencySamples());

    std::vector<float> played, heard;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Twelve blocks of 256 samples, 3072 samples in all.
    for (int block = 0; block < 12; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.001f * (float) ((block * 256 + i) % 300 - c));
        for (int i = 0; i < 256; ++i)
            played.push_back (buffer.getSample (0, i));
        processor->processBlockBypassed (buffer, midi);
        for (int i = 0; i < 256; ++i)
            heard.push_back (buffer.getSample (0, i));
    }
    // The comparison starts at 960 samples (20 ms at 48 kHz), past the opening samples that have
    // no delayed input yet; this needs the latency to be at most 960.
    for (size_t i = 48000 / 50; i < heard.size(); ++i)
        ASSERT_EQ (heard[i], played[i - (size_t) latency]) << i;
    processor->releaseResources();
}
} // namespace
} // namespace velmor::testing
