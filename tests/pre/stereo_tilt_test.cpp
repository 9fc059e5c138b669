/*
 * Checks StereoTilt, whose amount ramps toward a target held between 0 and 4, with 1 as the
 * neutral value at which it is inactive and leaves samples bit-identical. Away from 1 it raises a
 * high band on one channel and lowers it on the other, and the sign picks the channel. Each test
 * prepares it at 48 kHz in stereo, sets a target, processes whole buffers or sub-blocks, then
 * reads back the amount, activity and state.
 */
#include "velmor/pre/stereo_tilt.h"

#include "test_signals.h"

#include <gtest/gtest.h>

namespace velmor::pre::test
{
namespace
{
constexpr double rate = 48000.0;

TEST (StereoTilt, TargetOneIsExactlyNeutralAndKeepsNoState)
{
    StereoTilt tilt;
    tilt.prepare ({ rate, 512, 2 });
    auto buffer = makeSignal (TestSignal::noise, rate, 2, 1024);
    const auto original = buffer;
    tilt.setRampTarget (1.0f);
    processInPlace (tilt, buffer);
    EXPECT_FALSE (tilt.isActive());
    EXPECT_TRUE (tilt.hasClearState());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (StereoTilt, RampsToItsTargetAndBackToNeutral)
{
    StereoTilt tilt;
    tilt.prepare ({ rate, 512, 2 });
    tilt.setRampTarget (4.0f);
    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    auto firstHalf = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, 2400);
    tilt.process (juce::dsp::ProcessContextReplacing<float> (firstHalf)); // 50 ms per unit of amount
    // Starting from the neutral 1, the 2400 samples are 50 ms at 48 kHz, one unit, so the amount
    // is 2.
    EXPECT_NEAR (tilt.getAmount(), 2.0, 1e-9);
    // The next 4800 samples are 100 ms and cover the remaining two units, so the amount lands
    // exactly on 4.
    processInPlace (tilt, buffer);
    EXPECT_EQ (tilt.getAmount(), 4.0);
    EXPECT_TRUE (tilt.isActive());

    tilt.setRampTarget (1.0f);
    // Going from 4 back to 1 is three units, 150 ms or 7200 samples; two buffers give 9600, enough
    // for the ramp to finish.
    processInPlace (tilt, buffer);
    processInPlace (tilt, buffer);
    EXPECT_EQ (tilt.getAmount(), 1.0);
    EXPECT_FALSE (tilt.isActive());
    EXPECT_TRUE (tilt.hasClearState());
}

TEST (StereoTilt, TargetsAreClampedAndNonFiniteMeansNeutral)
{
    struct Case { float in; double target; };
    StereoTilt tilt;
    tilt.prepare ({ rate, 512, 2 });
    // 9 is clamped to 4 and -1 to 0, 2.5 is kept, and NaN or infinity becomes the neutral 1.
    for (const auto& c : { Case { 9.0f, 4.0 }, Case { -1.0f, 0.0 }, Case { 2.5f, 2.5 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 1.0 }, Case { std::numeric_limits<float>::infinity(), 1.0 } })
    {
        tilt.setRampTarget (c.in);
        EXPECT_EQ (tilt.getTarget(), c.target) << c.in;
    }
}

TEST (StereoTilt, HighBandGoesUpOnOneSideAndDownOnTheOtherBySign)
{
    for (double sign : { 1.0, -1.0 })
    {
        StereoTilt tilt;
        tilt.prepare ({ rate, 512, 2 });
        tilt.setRampTarget (4.0f); // k = 0.075 once ramped
        tilt.setSign (sign);
        const int n = 48000;
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            const auto v = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 8000.0 * i / rate));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        processInPlace (tilt, buffer);

        // The RMS is taken over the second half, long after the 150 ms ramp to 4 has ended.
        const float left = buffer.getRMSLevel (0, n / 2, n / 2), right = buffer.getRMSLevel (1, n / 2, n / 2);
        // The RMS of a sine of amplitude 0.5 is 0.5/√2, about 0.354.
        const float dry = 0.5f / std::sqrt (2.0f);
        // At 8 kHz the band is nearly the whole signal: +-7.5 %.
        EXPECT_NEAR (left / dry, 1.0 + 0.075 * sign * 0.97, 0.01) << "sign " << sign;
        EXPECT_NEAR (right / dry, 1.0 - 0.075 * sign * 0.97, 0.01) << "sign " << sign;
    }
}

TEST (StereoTilt, NonFiniteInputDoesNotLatch)
{
    StereoTilt tilt;
    tilt.prepare ({ rate, 512, 2 });
    tilt.setRampTarget (3.0f);
    auto buffer = makeSignal (TestSignal::sweep, rate, 2, 4096);
    // A single NaN goes into the left channel at sample 10.
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    processInPlace (tilt, buffer);
    EXPECT_TRUE (std::isfinite (peakOrInfinity (buffer)));
    // The left channel's second half must still carry signal, which shows the NaN neither latched
    // into the state nor muted the channel.
    EXPECT_GT (buffer.getRMSLevel (0, 2048, 2048), 0.5f);
}
} // namespace
} // namespace velmor::pre::test
