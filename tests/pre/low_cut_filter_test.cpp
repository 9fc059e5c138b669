/*
 * Tests LowCutFilter at 48 kHz. runInBlocks passes 256-sample views of a buffer through
 * processInPlace, and steadyGainDb measures the settled gain of a sine at one probe frequency. The
 * tests check the corner gain of each slope, the exact sections designSections builds from the
 * design functions and constants, the 6 dB slope's bump, bypass, and the log-domain glide of a
 * moving corner. They also check the offset carried across switching off, a clean first start
 * after prepare, and recovery after NaN or infinite input. Each test calls prepare and then
 * setParameters before it processes any audio.
 */
#include "velmor/pre/low_cut_filter.h"

#include "test_signals.h"

#include <gtest/gtest.h>

namespace velmor::pre::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

// Runs the filter over the whole buffer in blocks of `block` samples.
void runInBlocks (LowCutFilter& filter, juce::AudioBuffer<float>& buffer, int block = 256)
{
    // The views share the buffer's memory, so processing writes back in place. The last view may
    // be shorter: 72000 samples make 281 full blocks and one of 64.
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       std::min (block, buffer.getNumSamples() - start));
        processInPlace (filter, view);
    }
}

juce::AudioBuffer<float> sine (double frequency, int samples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * i / rate)));
    return buffer;
}

double steadyGainDb (int slope, double corner, double probe)
{
    LowCutFilter filter;
    filter.prepare ({ rate, 512, 2 });
    filter.setParameters (true, static_cast<float> (corner), slope);

    // 1.5 s of tone are run, and the RMS is taken over the last 0.5 s. The input RMS is 0.5 / √2 ≈
    // 0.354.
    const int samples = static_cast<int> (rate * 1.5);
    auto buffer = sine (probe, samples);
    runInBlocks (filter, buffer);

    const int tail = static_cast<int> (rate * 0.5);
    const double inRms = 0.5 / std::sqrt (2.0);
    return 20.0 * std::log10 (buffer.getRMSLevel (0, samples - tail, tail) / inRms);
}

TEST (LowCutFilter, MagnitudeAtTheCornerForEachSlope)
{
    struct Case { int slope; double corner; double expectedDb; };
    const Case cases[] {
        { LowCutFilter::slope6, 100.0, -1.95 },        // first-order high-pass with the bump above the corner
        { LowCutFilter::slope12, 100.0, 0.42 },        // Q 1.05
        { LowCutFilter::slopeBessel12, 100.0, -3.01 }, // Bessel, -3 dB at the corner
        { LowCutFilter::slope12, 400.0, 0.42 },
        { LowCutFilter::slopeBessel12, 20.0, -3.01 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (steadyGainDb (c.slope, c.corner, c.corner), c.expectedDb, 0.1) << "slope " << c.slope << " at " << c.corner << " Hz";
}

// Each slope's two sections from the design functions and its constants: the
// 6 dB slope's peak at 1.45 x f (Q 0.85, +1.5 dB), the 12 dB slope's Q 1.05,
// the Bessel slope at 0.7861514 x f with Q 1/sqrt(3) rounded to single precision.
TEST (LowCutFilter, EachSlopeIsBuiltFromItsSectionsAndConstants)
{
    const LowCutSection passThrough {};
    // Rounding to float and back gives the expected section the same Q the filter uses.
    const double besselQ = static_cast<double> (static_cast<float> (1.0 / std::sqrt (3.0)));
    struct Case { int slope; LowCutSection first, second; };
    // The last corner lies beyond the control's range: at a low rate and a
    // high corner every digit of the Q reaches the single-precision sections.
    struct Point { double rate, f; };
    // At 8 kHz with a 2 kHz corner, the corner sits far enough from zero that every digit of the Q
    // reaches the coefficients.
    for (const auto [r, f] : { Point { rate, 20.0 }, Point { rate, 400.0 }, Point { 8000.0, 400.0 }, Point { 8000.0, 2000.0 } })
    {
        const Case cases[] {
            { LowCutFilter::slope6, makeFirstOrderHighPass (r, f), makePeakCoefficients (r, 1.45 * f, 0.85, 1.5) },
            { LowCutFilter::slope12, makeHighPassCoefficients (r, f, 1.05), passThrough },
            { LowCutFilter::slopeBessel12, makeHighPassCoefficients (r, 0.7861514 * f, besselQ), passThrough },
        };
        for (const auto& c : cases)
        {
            // Each design has two sections. The 12 dB slopes leave the second one as a
            // default-constructed pass-through.
            const auto sections = LowCutFilter::designSections (r, f, c.slope);
            const LowCutSection* expected[] { &c.first, &c.second };
            for (size_t s = 0; s < 2; ++s)
            {
                const auto& a = sections[s];
                const auto& e = *expected[s];
                // Exact equality: designSections must call the same design functions with the same
                // arguments.
                EXPECT_EQ (a.b0, e.b0) << "slope " << c.slope << " at " << f << " Hz, rate " << r << ", section " << s;
                EXPECT_EQ (a.b1, e.b1) << "slope " << c.slope << " at " << f << " Hz, rate " << r << ", section " << s;
                EXPECT_EQ (a.b2, e.b2) << "slope " << c.slope << " at " << f << " Hz, rate " << r << ", section " << s;
                EXPECT_EQ (a.a1, e.a1) << "slope " << c.slope << " at " << f << " Hz, rate " << r << ", section " << s;
                EXPECT_EQ (a.a2, e.a2) << "slope " << c.slope << " at " << f << " Hz, rate " << r << ", section " << s;
            }
        }
    }
}

TEST (LowCutFilter, SixDbSlopeHasItsBumpAboveTheCorner)
{
    // At 20 Hz: the first-order high-pass alone gives -1.69 dB at 29 Hz; the
    // +1.5 dB peak lifts it to about -0.19 dB.
    EXPECT_NEAR (steadyGainDb (LowCutFilter::slope6, 20.0, 29.0), -0.19, 0.1);
    // Well above the corner, at 2 kHz, the slope must be flat within 0.05 dB.
    EXPECT_NEAR (steadyGainDb (LowCutFilter::slope6, 20.0, 2000.0), 0.0, 0.05);
    // Two octaves below a 100 Hz corner, the 12 dB slope must cut at least 12 dB more than the 6
    // dB one is required to.
    EXPECT_LT (steadyGainDb (LowCutFilter::slope6, 100.0, 25.0), -10.0);
    EXPECT_LT (steadyGainDb (LowCutFilter::slope12, 100.0, 25.0), -22.0);
}

TEST (LowCutFilter, DisabledPassesTheSignalUnchanged)
{
    LowCutFilter filter;
    filter.prepare ({ rate, 512, 2 });
    filter.setParameters (false, 120.0f, 1);
    auto buffer = makeSignal (TestSignal::noise, rate, 2, 2048);
    const auto original = buffer;
    runInBlocks (filter, buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (LowCutFilter, FrequencyGlidesInTheLogDomainWithoutClicks)
{
    LowCutFilter filter;
    filter.prepare ({ rate, 512, 2 });
    filter.setParameters (true, 20.0f, LowCutFilter::slope12);

    // A low tone the moving corner sweeps straight through.
    auto buffer = sine (150.0, static_cast<int> (rate * 0.4), 0.9f);
    // The first 0.1 s (4800 samples) at 20 Hz lets the sections settle before the corner is moved.
    juce::AudioBuffer<float> settle (buffer.getArrayOfWritePointers(), 2, 0, 4800);
    processInPlace (filter, settle);

    filter.setParameters (true, 400.0f, LowCutFilter::slope12);
    float previousFrequency = filter.getCurrentFrequency();
    int changes = 0, lastChange = 0;
    float largestStep = 0.0f;
    float previousSample = buffer.getSample (0, 4799);
    // 22 ms is 1056 samples at 48 kHz.
    const int at22ms = static_cast<int> (rate * 0.022);
    float frequencyAt22ms = 0.0f;

    for (int i = 4800; i < buffer.getNumSamples(); ++i)
    {
        // One-sample views let the current frequency be read after every sample.
        juce::AudioBuffer<float> one (buffer.getArrayOfWritePointers(), 2, i, 1);
        processInPlace (filter, one);
        const float f = filter.getCurrentFrequency();
        if (f != previousFrequency)
        {
            EXPECT_GT (f, previousFrequency);
            // The first change may come at any sample. After that, steps must come exactly 16
            // samples apart.
            if (changes > 0)
            {
                EXPECT_EQ (i - lastChange, 16) << "coefficients recomputed every 16 samples";
            }
            ++changes;
            lastChange = i;
            previousFrequency = f;
        }
        if (i - 4800 == at22ms)
            frequencyAt22ms = f;
        largestStep = std::max (largestStep, std::abs (buffer.getSample (0, i) - previousSample));
        previousSample = buffer.getSample (0, i);
    }

    EXPECT_GT (changes, 10) << "a glide, not a jump";
    // The glide must end on exactly the value of the log round trip of 400.
    EXPECT_EQ (filter.getCurrentFrequency(), std::exp (std::log (400.0f))) << "the glide reaches its target and ends";

    // One time constant: 1 - 1/e of the way in log frequency (16-sample steps blur it a little).
    const double travelled = std::log (frequencyAt22ms / 20.0) / std::log (400.0 / 20.0);
    // 1 - 1/e ≈ 0.632 of the way means about 20 × 20^0.632 ≈ 133 Hz at 22 ms.
    EXPECT_NEAR (travelled, 1.0 - std::exp (-1.0), 0.03);

    // The tone's own largest step is 2 pi 150/48000 x 0.9 = 0.0177.
    EXPECT_LT (largestStep, 0.025f);
}

TEST (LowCutFilter, SwitchingOffMidSignalIsSplicedWithoutAStep)
{
    for (int slope = 0; slope < 3; ++slope)
    {
        LowCutFilter filter;
        filter.prepare ({ rate, 512, 2 });
        filter.setParameters (true, 400.0f, slope);
        auto buffer = sine (60.0, 24000, 0.9f); // mostly removed while on
        juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 12000);
        processInPlace (filter, first);

        // Switching off halfway, at sample 12000, while the 60 Hz tone is still mostly removed,
        // forces a large offset to be carried.
        filter.setParameters (false, 400.0f, slope);
        juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), 2, 12000, 12000);
        processInPlace (filter, second);

        // The tone's own largest step is 2 pi 60/48000 x 0.9 = 0.0071.
        float largestStep = 0.0f;
        for (int i = 1; i < 24000; ++i)
            largestStep = std::max (largestStep, std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)));
        EXPECT_LT (largestStep, 0.012f) << "slope " << slope;

        // The carried offset decays with 18 ms: compare it with the dry tone.
        const int at18ms = 12000 + static_cast<int> (rate * 0.018);
        const double dry0 = 0.9 * std::sin (2.0 * pi * 60.0 * 12000 / rate);
        const double offset0 = buffer.getSample (0, 12000) - dry0;
        const double dry18 = 0.9 * std::sin (2.0 * pi * 60.0 * at18ms / rate);
        const double offset18 = buffer.getSample (0, at18ms) - dry18;
        // 18 ms later the offset should be 1/e ≈ 0.368 of its starting size.
        EXPECT_NEAR (offset18 / offset0, std::exp (-1.0), 0.02) << "slope " << slope;
        // By the last sample, 250 ms after switching off, the output is the dry tone within 1e-4.
        EXPECT_NEAR (buffer.getSample (0, 23999), 0.9 * std::sin (2.0 * pi * 60.0 * 23999 / rate), 1e-4);
    }
}

TEST (LowCutFilter, FirstSettingAfterPreparationStartsWithoutTransition)
{
    LowCutFilter filter;
    filter.prepare ({ rate, 512, 1 });
    filter.setParameters (true, 100.0f, 1);
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    processInPlace (filter, buffer);
    // The first setting after prepare carries no offset, and silence stays exactly silent.
    EXPECT_EQ (filter.getOffset (0), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (LowCutFilter, NonFiniteInputRestartsTheSections)
{
    LowCutFilter filter;
    filter.prepare ({ rate, 512, 2 });
    filter.setParameters (true, 80.0f, 0);
    auto buffer = sine (1000.0, 4096);
    buffer.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 1000, -std::numeric_limits<float>::infinity());
    runInBlocks (filter, buffer);
    // No NaN or infinity may spread: every sample of the buffer must stay finite.
    EXPECT_TRUE (std::isfinite (peakOrInfinity (buffer)));
    // The sample that was NaN comes out as exactly 0.
    EXPECT_EQ (buffer.getSample (0, 1000), 0.0f);
    // The input RMS is about 0.354, so values above 0.3 show the sections resumed passing the 1
    // kHz tone on both channels.
    EXPECT_GT (buffer.getRMSLevel (0, 3000, 1000), 0.3f);
    EXPECT_GT (buffer.getRMSLevel (1, 3000, 1000), 0.3f);
}
} // namespace
} // namespace velmor::pre::test
