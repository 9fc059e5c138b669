// The latency the mix bus reports is the delay actually heard at every host
// rate: the sum of the transformer model's, the impulse response's and the
// oversampler's latency.

#include "bus_harness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor::bus;
using namespace velmor::bus::test;

namespace
{
struct ExpectedLatency
{
    double rate;
    int model; // the runner's latency at this rate
};

// The model runs at its native rate (48 or 96 kHz) behind rational
// converters; the runner reports the larger latency of its NORMAL and HIGH
// slots, which comes from the converters' filter lengths (44.1 kHz: 80, as
// the converter's own figures give, and 48 kHz: 53, the 96 kHz model's
// converter alone).
const ExpectedLatency expectedLatencies[] {
    { 22050.0, 80 }, { 44100.0, 80 }, { 48000.0, 53 }, { 88200.0, 97 }, { 96000.0, 105 }, { 176400.0, 192 }, { 192000.0, 209 },
};

// The impulse response is stored at 96 kHz and resampled by a windowed sinc:
// downsampling by r = 96000 / rate uses a half width of ceil (64 r) input
// samples, upsampling one of 24; the result is ceil (half width / r) samples
// late. The convolution adds its fixed block of 64 samples.
int impulseResponseDelay (double rate)
{
    constexpr int convolutionBlock = 64;
    const double r = 96000.0 / rate;
    if (r == 1.0)
        return convolutionBlock;
    const double halfWidth = r > 1.0 ? std::ceil (64.0 * r) : 24.0;
    return static_cast<int> (std::ceil (halfWidth / r)) + convolutionBlock;
}
} // namespace

class BusLatencyTruth : public ::testing::TestWithParam<ExpectedLatency>
{
};

TEST_P (BusLatencyTruth, ReportedLatencyIsTheSumOfTheStagesAndTheMeasuredDelay)
{
    const auto expected = GetParam();
    auto bus = makeBus (expected.rate, transparentSettings());
    ASSERT_EQ (bus->chain.getTransformer().getLoadState(), velmor::ModelLoadState::ready);

    EXPECT_EQ (bus->chain.getOversamplerLatency(), 61.0f);
    EXPECT_EQ (bus->chain.getModelLatency(), (float) expected.model);
    EXPECT_EQ (bus->chain.getImpulseLatency(), (float) impulseResponseDelay (expected.rate));
    const int latency = bus->chain.getLatencySamples();
    ASSERT_EQ (latency, 61 + expected.model + impulseResponseDelay (expected.rate));

    const auto input = lowNoise (expected.rate, 0.4);
    const auto output = bus->play (input, 512);
    const long count = samples (expected.rate, 0.05);
    const long from = static_cast<long> (input[0].size()) - count;
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (bestLag (input[c], output[c], from, count, latency + 32), latency) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (HostRates, BusLatencyTruth, ::testing::ValuesIn (expectedLatencies),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param.rate)); });

TEST (BusPreparation, RatesOutsideTheRangeAreClamped)
{
    for (const auto& [asked, used] : { std::pair { 4000.0, 8000.0 }, std::pair { 1.0e6, 768000.0 } })
    {
        BusChain chain;
        chain.prepare (asked, 256, 2, {});
        EXPECT_EQ (chain.getSampleRate(), used) << asked;
    }
}
