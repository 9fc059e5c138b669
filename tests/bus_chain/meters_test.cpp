// Meters, loudness and the gain match through the whole mix bus, and the
// transformer stage's behaviour without a model.

#include "bus_harness.h"

#include <gtest/gtest.h>

using namespace velmor::bus;
using namespace velmor::bus::test;

TEST (BusLoudness, BypassedBusKeepsMeteringTheDelayedInput)
{
    // A 997 Hz sine of amplitude 10^(-23/20) in both channels is -23 LUFS.
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto bus = makeBus (rate);
        bus->bypassed = true;
        const auto output = bus->play (sine (rate, 6.0, 997.0, std::pow (10.0f, -23.0f / 20.0f)), 512);
        (void) output;
        // sine() gives the right channel 0.9 of the left's level; the
        // programme's loudness is computed from both.
        const double expected = 10.0 * std::log10 ((1.0 + 0.81) / 2.0) - 23.0;
        EXPECT_NEAR (bus->chain.getMeterReadings().integratedLufs.load(), expected, 0.1) << rate;
        EXPECT_EQ (bus->chain.getMeterReadings().livePreCount.load(), 0);
    }
}

TEST (BusMeters, ASplitBlockReportsThePeakOfTheWholeBlock)
{
    constexpr double rate = 48000.0;
    auto bus = makeBus (rate, transparentSettings(), 2048);
    // Control blocks are 480 samples: a 2048-sample block is cut into five
    // pieces; the loud sample sits in the first.
    Signal input (2, std::vector<float> (2048 * 3));
    input[0][2048 * 2 + 3] = 0.75f;
    input[1][2048 * 2 + 5] = -0.5f;
    bus->play (input, 2048);
    EXPECT_FLOAT_EQ (bus->chain.getMeterReadings().inputPeak.load(), 0.75f);
    EXPECT_FLOAT_EQ (bus->chain.getMeterReadings().inputPeakLeft.load(), 0.75f);
    EXPECT_FLOAT_EQ (bus->chain.getMeterReadings().inputPeakRight.load(), 0.5f);
}

// Host bypass with Gain Match on: nothing can be measured, and the
// measurement still ends within its 4 s, reported as not processing.
TEST (BusGainMatch, AMeasurementWhileFullyDryEndsWithinItsTime)
{
    constexpr double rate = 48000.0;
    auto bus = makeBus (rate);
    bus->bypassed = true;
    bus->parameters.gainMatch = true;
    auto& match = bus->chain.getGainMatch();

    bus->play (sine (rate, 3.9, 1000.0, 0.25f), 512);
    EXPECT_FALSE (match.done.load());
    bus->play (sine (rate, 0.15, 1000.0, 0.25f), 512);
    EXPECT_TRUE (match.done.load());
    EXPECT_FALSE (match.success.load());
    EXPECT_EQ (match.count.load(), 1);
    EXPECT_EQ (match.outcome.load(), static_cast<int> (velmor::GainMatchOutcome::notProcessing));
}

TEST (TransformerStage, AModelThatCannotLoadKeepsItsStateAndErrorAndPassesTheSignal)
{
    constexpr double rate = 48000.0;
    TransformerStage stage;
    const char broken[] = "{ \"version\": \"0.7.0\", \"architecture\": \"Nothing\" }";
    stage.prepare ({ rate, 256, 2 }, { broken, (int) sizeof (broken) - 1 }, { broken, (int) sizeof (broken) - 1 });

    EXPECT_EQ (stage.getLoadState(), velmor::ModelLoadState::failed);
    EXPECT_TRUE (stage.getLoadError().isNotEmpty());
    EXPECT_EQ (stage.getLatency(), 0.0f);

    // Iron fully in: the stage passes the signal unchanged.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) i));
    juce::AudioBuffer<float> copy (buffer);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block), { 1.0f, 1, false });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), copy.getSample (c, i)) << c << " " << i;

    // A good model afterwards clears both.
    stage.prepare ({ rate, 256, 2 });
    EXPECT_EQ (stage.getLoadState(), velmor::ModelLoadState::ready);
    EXPECT_TRUE (stage.getLoadError().isEmpty());
    EXPECT_GT (stage.getLatency(), 0.0f);
}
