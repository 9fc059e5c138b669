/*
 * Tests AliveEngine through its block functions, aliveDetectBlock and
 * aliveDetectAndCompensateBlock, using a rig of the engine, a gain delay set to a latency, and a
 * gain buffer one block long. The cases cover ramp-target shaping, detector-only runs that leave
 * audio untouched, and compensation that the delayed gains undo exactly. They also cover the
 * on-ramp timing, load decay, console supply, non-finite input and clampToRange.
 */
#include "velmor/pre/alive_engine.h"

#include "test_signals.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::pre::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

struct AliveRig
{
    // The delay holds up to 2048 samples, enough for the 100 and 300 sample latencies used here.
    explicit AliveRig (int latency) : delay (2048)
    {
        engine.prepare ({ rate, 512, 2 });
        delay.prepare ({ rate, static_cast<juce::uint32> (block), 2 });
        delay.setDelay (static_cast<float> (latency));
        // The gain buffer spans exactly one 480-sample block and starts at zero.
        gains.setSize (2, block);
        gains.clear();
    }

    void run (juce::AudioBuffer<float>& view, bool alive, bool compensate)
    {
        // The last field is 1.0 + 1.5 * 0.15 = 1.225, the same value the load-decay test passes
        // directly.
        AliveBlockContext context { view, delay, gains, alive, view.getNumChannels(), 1.0f + 1.5f * 0.15f };
        if (compensate)
            aliveDetectAndCompensateBlock (engine, context);
        else
            aliveDetectBlock (engine, context);
    }

    AliveEngine engine;
    AliveGainDelay delay;
    juce::AudioBuffer<float> gains;
};

juce::AudioBuffer<float> loudBlock (int offset)
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.9f * static_cast<float> (std::sin (0.05 * (offset + i) + c)));
    return buffer;
}

TEST (AliveEngine, ShapedAmountFollowsTheMixBusAmount)
{
    struct Case { float amount; double shaped; };
    // Expected shaped amounts: 2 gives 6 and 4 gives 46. Targets of 1 or below pass through
    // unchanged, 9 ends at 46 like 4, -3 at 0, and NaN at 1.
    for (const auto& c : { Case { 2.0f, 6.0 }, Case { 4.0f, 46.0 }, Case { 0.5f, 0.5 }, Case { 1.0f, 1.0 },
                           Case { 9.0f, 46.0 }, Case { -3.0f, 0.0 }, Case { std::numeric_limits<float>::quiet_NaN(), 1.0 } })
    {
        AliveEngine engine;
        engine.prepare ({ rate, 512, 2 });
        engine.setRampTarget (c.amount);
        // 48000 * 0.05 * 4 + 1 = 9601 samples, one more than the ramp needs to cover four units.
        for (int i = 0; i < static_cast<int> (rate * 0.05 * 4) + 1; ++i) // the ramp: 50 ms per unit
            engine.process (0.0);
        EXPECT_NEAR (engine.getShapedAmount(), c.shaped, 1e-9) << "amount " << c.amount;
    }
}

TEST (AliveEngine, OffAndNeverOnRunsOnlyTheDetector)
{
    AliveRig rig (300);
    for (int b = 0; b < 20; ++b)
    {
        auto buffer = loudBlock (b * block);
        // The copy allows a sample-exact check that detection alone changes nothing.
        const auto original = buffer;
        rig.run (buffer, false, false);
        EXPECT_EQ (rig.engine.getOnRamp(), 0.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    }
    EXPECT_GT (rig.engine.getLoad(), 0.0) << "the detector still measures the strip's own load";
}

TEST (AliveEngine, CompensationIsUndoneExactlyOneLatencyLater)
{
    constexpr int latency = 300;
    AliveRig rig (latency);
    // Per the first test, target 4 is the one shaped to 46.
    rig.engine.setRampTarget (4.0f); // deepest dip

    // The chain: a pure delay of the latency, then the make-up.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> chain (2048);
    chain.prepare ({ rate, static_cast<juce::uint32> (block), 2 });
    chain.setDelay (static_cast<float> (latency));

    std::vector<float> inputs, outputs;
    double deepestDip = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        auto buffer = loudBlock (b * block);
        for (int i = 0; i < block; ++i)
            inputs.push_back (buffer.getSample (0, i));
        rig.run (buffer, true, true);
        for (int i = 0; i < block; ++i)
        {
            for (int c = 0; c < 2; ++c)
                chain.pushSample (c, buffer.getSample (c, i));
            outputs.push_back (chain.popSample (0) * (1.0f - rig.gains.getSample (0, i)));
            chain.popSample (1);
        }
        // Each block's dip is taken from channel 0's compensation gain, and the deepest is kept.
        deepestDip = std::max (deepestDip, 1.0 - rig.engine.compensationGain (0));
    }

    EXPECT_GT (deepestDip, 0.01) << "a loud signal makes the engine breathe";
    EXPECT_LE (deepestDip, 0.75);
    // The first 300 outputs are the chain's initial zeros, so the check begins one latency in.
    for (size_t i = latency; i < outputs.size(); ++i)
        ASSERT_NEAR (outputs[i], inputs[i - latency], 1e-5f) << "sample " << i;
}

TEST (AliveEngine, SwitchingOnRampsInTenMilliseconds)
{
    AliveRig rig (100);
    auto buffer = loudBlock (0);
    rig.run (buffer, true, true);
    // One 480-sample block at 48 kHz is 10 ms, so the ramp goes from 0 to 1 in a single block.
    EXPECT_NEAR (rig.engine.getOnRamp(), 1.0, 1e-9); // 480 samples = 10 ms
    juce::AudioBuffer<float> half (2, 240);
    half.clear();
    // 240 samples with the switch off is half the ramp time, leaving 0.5.
    rig.run (half, false, true);
    EXPECT_NEAR (rig.engine.getOnRamp(), 0.5, 1e-9);
}

TEST (AliveEngine, PublishedLoadOfASilentStripDecaysWithTwentyMilliseconds)
{
    AliveRig rig (100);
    for (int b = 0; b < 20; ++b)
    {
        auto buffer = loudBlock (b * block);
        rig.run (buffer, false, false);
    }
    const double loaded = rig.engine.getLoad();
    ASSERT_GT (loaded, 0.1);

    // 20 ms is 960 samples, and a ratio of e^-1 ≈ 0.368 means a decay with a 20 ms time constant.
    juce::AudioBuffer<float> silence (2, static_cast<int> (rate * 0.02) + 1); // + 1: detector values arrive a sample late
    silence.clear();
    AliveBlockContext context { silence, rig.delay, rig.gains, false, 2, 1.225f };
    aliveDetectBlock (rig.engine, context);
    EXPECT_NEAR (rig.engine.getLoad() / loaded, std::exp (-1.0), 0.01);

    // Half a second is 25 time constants; e^-25 ≈ 1.4e-11 of the load remains.
    juce::AudioBuffer<float> more (2, static_cast<int> (rate * 0.5));
    more.clear();
    AliveBlockContext later { more, rig.delay, rig.gains, false, 2, 1.225f };
    aliveDetectBlock (rig.engine, later);
    EXPECT_LT (rig.engine.getLoad(), 1e-9);
}

TEST (AliveEngine, ConsoleLoadMakesEvenASilentStripBreathe)
{
    AliveRig rig (100);
    // With supply 16 and only silence, the level settles at 0.02 and the compensation dip matches
    // it.
    rig.engine.setSupply (16.0);
    juce::AudioBuffer<float> silence (2, block);
    for (int b = 0; b < 100; ++b)
    {
        silence.clear();
        rig.run (silence, true, true);
    }
    EXPECT_NEAR (rig.engine.getLevel(), 0.02, 1e-6);
    EXPECT_NEAR (1.0 - rig.engine.compensationGain (1), 0.02, 1e-4) << "(dipA + dipB) x 0.5 with both at the level";
    EXPECT_NEAR (rig.engine.getLoad(), 0.0, 1e-12) << "only the strip's own contribution is published";
}

TEST (AliveEngine, NonFiniteSamplesCountAsSilence)
{
    AliveRig rig (100);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    // A NaN and an infinity at two positions; the detector writes them back as zero.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
    rig.run (buffer, false, false);
    EXPECT_EQ (buffer.getSample (0, 3), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 9), 0.0f);
    EXPECT_EQ (rig.engine.getLoad(), 0.0);

    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    rig.run (buffer, true, true);
    // With compensation on, a fresh NaN must still leave the block finite.
    EXPECT_TRUE (std::isfinite (peakOrInfinity (buffer)));
}

TEST (AliveEngine, PerKindTimeConstantsAndClampToRange)
{
    AliveEngine engine;
    // Three channels are requested but the engine reports two, and its mode starts at api512.
    engine.prepare ({ rate, 512, 3 });
    EXPECT_EQ (engine.getChannels(), 2);
    EXPECT_EQ (engine.getMode(), velmor::Circuit::api512);
    engine.setCircuitMode (velmor::Circuit::ssl4000);
    EXPECT_EQ (engine.getMode(), velmor::Circuit::ssl4000);

    // NaN maps to 0; ±40 clamps to ±16; 0.25 lies inside ±1 and stays.
    EXPECT_EQ (clampToRange (std::numeric_limits<float>::quiet_NaN(), 16.0), 0.0);
    EXPECT_EQ (clampToRange (40.0f, 16.0), 16.0);
    EXPECT_EQ (clampToRange (-40.0f, 16.0), -16.0);
    EXPECT_EQ (clampToRange (0.25f, 1.0), 0.25);
}
} // namespace
} // namespace velmor::pre::test
