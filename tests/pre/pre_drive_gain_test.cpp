#include "velmor/pre/pre_drive_gain.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::pre
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

// A linear "chain" of a pure delay of `latency` samples between the Pre Drive
// input gain and its make-up; returns the output for a constant input of 0.1.
struct LinearChain
{
    explicit LinearChain (int latency) : delay (8192)
    {
        delay.prepare ({ rate, static_cast<juce::uint32> (block), 1 });
        delay.setDelay (static_cast<float> (latency));
        gain.prepare ({ rate, static_cast<juce::uint32> (block), 1 }, latency);
    }

    // Runs one block; records the input gains and the outputs.
    bool runBlock (float preDriveDb, std::vector<float>& inputGains, std::vector<float>& outputs)
    {
        const bool active = gain.update (preDriveDb, block);
        for (int i = 0; i < block; ++i)
        {
            const float p = active ? gain.nextGain (i) : 1.0f;
            inputGains.push_back (p);
            delay.pushSample (0, 0.1f * p);
            const float chained = delay.popSample (0);
            outputs.push_back (active ? chained * gain.getGainBuffer().getSample (1, i) : chained);
        }
        return active;
    }

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delay;
    PreDriveGain gain;
};

TEST (PreDriveGain, TwelveDbDrivesTheChainHotterAndTheMakeUpRestoresTheLevel)
{
    constexpr int latency = 1234;
    LinearChain chain (latency);
    std::vector<float> gains, outputs;
    for (int b = 0; b < 20; ++b)
        EXPECT_TRUE (chain.runBlock (12.0f, gains, outputs));

    // A 30 ms multiplicative ramp to +12 dB.
    const int rampLength = static_cast<int> (rate * 0.03);
    EXPECT_GT (gains[0], 1.0f);
    EXPECT_LT (gains[static_cast<size_t> (rampLength - 2)], std::pow (10.0f, 0.6f));
    EXPECT_NEAR (gains[static_cast<size_t> (rampLength - 1)], std::pow (10.0f, 0.6f), 1e-4f);
    EXPECT_NEAR (gains[static_cast<size_t> (rampLength / 2 - 1)], std::pow (10.0f, 0.3f), 1e-4f) << "halfway in dB";

    // Make-up one latency later: the output level never moves.
    for (size_t i = latency; i < outputs.size(); ++i)
        ASSERT_NEAR (outputs[i], 0.1f, 1e-5f) << "sample " << i;
}

TEST (PreDriveGain, BackToZeroStaysActiveForTheLatencyPlusTwoThenIdles)
{
    constexpr int latency = 700;
    LinearChain chain (latency);
    std::vector<float> gains, outputs;
    for (int b = 0; b < 10; ++b)
        chain.runBlock (6.0f, gains, outputs);

    int activeBlocks = 0;
    while (chain.runBlock (0.0f, gains, outputs))
        ++activeBlocks;

    // Ramp of 1440 samples, then a tail of latency + 2 = 702 samples counted in blocks of 480.
    EXPECT_EQ (chain.gain.getTailLength(), latency + 2);
    EXPECT_EQ (activeBlocks, 3 + 2);
    EXPECT_EQ (chain.gain.getCurrentGain(), 1.0f);
    for (size_t i = outputs.size() - 2000; i < outputs.size(); ++i)
        ASSERT_NEAR (outputs[i], 0.1f, 1e-5f);
}

TEST (PreDriveGain, TargetsFromTheMixBus)
{
    struct Case { float db; float expectedGain; };
    const Case cases[] {
        { -6.0f, 1.0f },
        { 0.0f, 1.0f },
        { 24.0f, std::pow (10.0f, 24.0f / 20.0f) },
        { 40.0f, std::pow (10.0f, 24.0f / 20.0f) },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& c : cases)
    {
        PreDriveGain gain;
        gain.prepare ({ rate, static_cast<juce::uint32> (block), 1 }, 100.0);
        gain.update (c.db, block);
        EXPECT_FLOAT_EQ (gain.getTargetGain(), c.expectedGain) << c.db << " dB";
        for (int i = 0; i < block; ++i)
            ASSERT_TRUE (std::isfinite (gain.nextGain (i)));
    }
}

TEST (PreDriveGain, IdleAtUnityAndLatencyBeyondTheDelayLineIsLimited)
{
    PreDriveGain gain;
    gain.prepare ({ rate, static_cast<juce::uint32> (block), 1 }, 1.0e6); // far more than the delay line holds
    EXPECT_EQ (gain.getTailLength(), PreDriveGain::maximumDelay + 2);
    EXPECT_FALSE (gain.update (0.0f, block));
    EXPECT_FALSE (gain.isActive());
}
} // namespace
} // namespace velmor::pre
