// The latency the strip reports is the delay actually heard, at every host
// rate and for every circuit.

#include "strip_harness.h"

#include <gtest/gtest.h>

using namespace velmor::pre;
using namespace velmor::pre::test;

// The test parameter is the host sample rate.
class LatencyTruth : public ::testing::TestWithParam<double>
{
};

TEST_P (LatencyTruth, ReportedLatencyIsTheMeasuredDelayForEveryCircuit)
{
    const double rate = GetParam();
    auto strip = makeStrip (rate);
    const int latency = strip->chain.getLatencySamples();
    ASSERT_GT (latency, 0);
    // The reported latency must be positive and below the chain's stated maximum.
    ASSERT_LT (latency, PreChain::maximumLatency);

    for (const auto& circuit : velmor::circuits)
    {
        ASSERT_EQ (strip->chain.getModelState (circuit.circuit), ModelLoadState::ready) << circuit.caption;
        // choiceIndex is the model parameter value that selects this circuit.
        strip->parameters.model = static_cast<float> (circuit.choiceIndex);
        // Settle: the model-change fade, the new model's refill and its blend.
        const auto input = lowNoise (rate, 0.5);
        const auto output = strip->play (input, 512);
        // This is the last 50 ms of the render, 2400 samples at 48 kHz, well after the switch has
        // settled.
        const long count = samples (rate, 0.05);
        const long from = static_cast<long> (input[0].size()) - count;
        // Lags up to latency + 32 are searched, so a true delay a little above the reported one
        // would still show.
        EXPECT_EQ (bestLag (input[0], output[0], from, count, latency + 32), latency) << circuit.caption << " at " << rate;
        // A blend of 1 means the new circuit's model is fully in.
        EXPECT_EQ (strip->chain.getModelBlend(), 1.0f) << circuit.caption;
    }
}

// Seven host rates; each test is named by its integer rate, such as 44100.
INSTANTIATE_TEST_SUITE_P (HostRates, LatencyTruth, ::testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)); });

// The oversampling factor halves as the rate doubles: 8 at 44.1 kHz, 4 at 88.2 and 96 kHz, 2 at
// 176.4 and 192 kHz.
TEST (Preparation, OversamplingFactorFollowsTheRate)
{
    const struct
    {
        double rate;
        int factor;
    } cases[] { { 44100.0, 8 }, { 88200.0, 4 }, { 96000.0, 4 }, { 176400.0, 2 }, { 192000.0, 2 } };
    PreChain chain;
    for (const auto& c : cases)
    {
        // The same chain is prepared again for each rate, so the factor must follow each new
        // preparation.
        chain.prepare (c.rate, 64, 2, {});
        EXPECT_EQ (chain.getOversamplingFactor(), c.factor) << c.rate;
    }
}
