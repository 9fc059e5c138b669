/*
 * Covers loading an impulse response from WAV bytes, resampling it from its own rate to the host
 * rate, and the convolution stage that combines both. decayingResponse builds a deterministic
 * stereo response that the resampler tests convert and the reader tests round-trip through
 * makeFloatWav. The stage tests prepare ImpulseResponseStage with WAV bytes and a host rate, then
 * check that its reported latency (resampler delay plus the fixed convolution block) matches where
 * the signal lands, that dry and wet paths line up, and that a failed load falls back to a unit
 * impulse.
 */
#include "velmor/bus/impulse_response_resampler.h"
#include "velmor/bus/impulse_response_stage.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using namespace velmor::bus;
using velmor::bus::test::makeFloatWav;

// Seeded noise under an exp(-i/300) envelope gives the same response on every run; sample 0 is
// then set to 1.0 and 0.8 so each channel has a clear leading spike.
juce::AudioBuffer<float> decayingResponse (int length = 4096)
{
    juce::AudioBuffer<float> ir (2, length);
    velmor::bus::test::Noise noise (7);
    for (int i = 0; i < length; ++i)
    {
        const float envelope = std::exp (-static_cast<float> (i) / 300.0f);
        ir.setSample (0, i, envelope * noise.uniform());
        ir.setSample (1, i, envelope * noise.uniform() * 0.5f);
    }
    ir.setSample (0, 0, 1.0f);
    ir.setSample (1, 0, 0.8f);
    return ir;
}

// Accumulates from 0.0, so the sum is carried in double even though the samples are float.
double channelSum (const juce::AudioBuffer<float>& buffer, int ch)
{
    const float* p = buffer.getReadPointer (ch);
    return std::accumulate (p, p + buffer.getNumSamples(), 0.0);
}

struct ResamplingCase
{
    double targetRate;
    int length;
    int delay;
};

// Lengths and delays follow from the kernel half-width (64 r when
// downsampling, 24 when upsampling) and the ratio r = 96000 / rate.
TEST (ImpulseResponseResampler, LengthAndDelayPerHostRate)
{
    // The same rule for upsampling: at 192 kHz r = 0.5, o = 24 / 0.5 = 48 and 8192 + 2 × 48 + 1 =
    // 8289; at 768 kHz r = 0.125, o = 192 and 32768 + 384 + 1 = 33153.
    const ResamplingCase cases[] {
        { 96000.0, 4096, 0 },   // unchanged
        { 48000.0, 2177, 64 },  // 2048 + 2 x 64 + 1
        { 44100.0, 2013, 65 },  // h = 140, o = ceil (140 / 2.1769) = 65
        { 8000.0, 471, 64 },    // r = 12, h = 768, 342 + 129
        { 192000.0, 8289, 48 }, // upsampling: h = 24, o = 48
        { 768000.0, 33153, 192 },
    };

    const auto ir = decayingResponse();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.targetRate);
        const auto resampled = resampleImpulseResponse (ir, 96000.0, c.targetRate);
        EXPECT_EQ (resampled.buffer.getNumChannels(), 2);
        EXPECT_EQ (resampled.buffer.getNumSamples(), c.length);
        EXPECT_EQ (resampled.delay, c.delay);

        // The sum of the taps (the convolved level at DC) does not change with the rate.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (channelSum (resampled.buffer, ch), channelSum (ir, ch), 2e-3 * std::abs (channelSum (ir, ch)) + 1e-4);
    }
}

TEST (ImpulseResponseResampler, EqualRatesCopyTheResponse)
{
    const auto ir = decayingResponse (100);
    // Equal source and target rates return the response as it is, with no delay.
    const auto same = resampleImpulseResponse (ir, 96000.0, 96000.0);
    ASSERT_EQ (same.buffer.getNumSamples(), 100);
    EXPECT_EQ (same.delay, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (same.buffer.getSample (1, i), ir.getSample (1, i));
}

// A response of all ones gives samples of value r away from the edges.
TEST (ImpulseResponseResampler, ConstantResponseScalesByTheRateRatio)
{
    juce::AudioBuffer<float> ones (1, 4096);
    for (int i = 0; i < 4096; ++i)
        ones.setSample (0, i, 1.0f);

    for (const double rate : { 48000.0, 8000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // Keeping the sum of the taps while producing 1/r as many samples means each output sample
        // of an all-ones response is r, e.g. 2 at 48 kHz and 0.5 at 192 kHz.
        const double r = 96000.0 / rate;
        const auto resampled = resampleImpulseResponse (ones, 96000.0, rate);
        const int o = resampled.delay;
        // interior is the output length without the edges, e.g. 2048 at 48 kHz; checking only its
        // middle half after the delay avoids the kernel's ramps at both ends.
        const int interior = static_cast<int> (4096 / r);
        for (int n = o + interior / 4; n < o + 3 * interior / 4; ++n)
            ASSERT_NEAR (resampled.buffer.getSample (0, n), r, 1e-4 * r) << n;
    }
}

TEST (ImpulseResponseResampler, UnusableRatesDoNotResample)
{
    const auto ir = decayingResponse (64);
    for (const double rate : { 0.0, -48000.0, std::nan ("") })
    {
        // Here the source rate is unusable; the response comes back unchanged with delay 0.
        const auto result = resampleImpulseResponse (ir, rate, 48000.0);
        EXPECT_EQ (result.buffer.getNumSamples(), 64);
        EXPECT_EQ (result.delay, 0);
    }
}

//==============================================================================
TEST (ImpulseResponseReader, ReadsAStereoFloatWavFromMemory)
{
    const auto ir = decayingResponse();
    const auto wav = makeFloatWav (ir, 96000);
    // 4096 stereo float frames are 32768 bytes, so the asserted total leaves 44 bytes of header.
    ASSERT_EQ (wav.size(), 32812u);

    juce::AudioBuffer<float> read;
    double rate = 0.0;
    // The reader takes raw bytes and a length and returns the buffer and rate through its output
    // parameters; samples must match bit for bit.
    ASSERT_TRUE (readImpulseResponse (wav.data(), wav.size(), read, rate));
    EXPECT_EQ (rate, 96000.0);
    ASSERT_EQ (read.getNumChannels(), 2);
    ASSERT_EQ (read.getNumSamples(), 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (read.getSample (ch, i), ir.getSample (ch, i));
}

TEST (ImpulseResponseReader, ShortOrMonoFilesAreReadAsFarAsTheyGo)
{
    juce::AudioBuffer<float> mono (1, 10);
    for (int i = 0; i < 10; ++i)
        mono.setSample (0, i, 0.1f * static_cast<float> (i + 1));

    const auto wav = makeFloatWav (mono, 48000);
    juce::AudioBuffer<float> read;
    double rate = 0.0;
    ASSERT_TRUE (readImpulseResponse (wav.data(), wav.size(), read, rate));
    EXPECT_EQ (rate, 48000.0);
    // A one-channel file is copied into both channels, and the read buffer is padded with zeros to
    // 4096 samples, well past the 10 in the file.
    EXPECT_EQ (read.getSample (1, 9), mono.getSample (0, 9)); // mono feeds both channels
    EXPECT_EQ (read.getSample (0, 10), 0.0f);
    EXPECT_EQ (read.getSample (1, 4095), 0.0f);
}

TEST (ImpulseResponseReader, UnreadableDataIsAFailureWithASilentBuffer)
{
    const auto good = makeFloatWav (decayingResponse (16), 96000);

    // Takes the bytes by value and returns a patched copy, writing four bytes at offset, so each
    // bad case starts from the same good file.
    const auto overwrite = [] (std::vector<char> bytes, size_t offset, const void* value)
    {
        const auto* p = static_cast<const char*> (value);
        std::copy (p, p + 4, bytes.begin() + static_cast<std::ptrdiff_t> (offset));
        return bytes;
    };

    const std::uint32_t zero = 0;
    const float nan = std::nanf ("");
    // In the canonical RIFF layout offset 8 holds the WAVE tag and offset 24 the sample rate; 44 +
    // 8 × 5 is the left sample of frame 5, each frame being two 4-byte floats.
    const auto notWave = overwrite (good, 8, "WAVX");
    const auto zeroRate = overwrite (good, 24, &zero);
    const auto withNaN = overwrite (good, 44 + 8 * 5, &nan);

    auto noFrames = makeFloatWav (juce::AudioBuffer<float> (2, 0), 96000);

    const struct
    {
        const char* name;
        std::vector<char> bytes;
    } cases[] {
        { "empty", {} },
        { "truncated header", std::vector<char> (good.begin(), good.begin() + 20) },
        { "not a WAVE", notWave },
        { "sample rate 0", zeroRate },
        { "NaN sample", withNaN },
        { "no frames", noFrames },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> read;
        double rate = 0.0;
        // The empty case passes a null pointer with length 0.
        EXPECT_FALSE (readImpulseResponse (c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), read, rate));
        // On every failure the outputs still come back usable: rate 96000 and a 4096-sample buffer
        // of silence.
        EXPECT_EQ (rate, 96000.0);
        EXPECT_EQ (read.getNumSamples(), 4096);
        // Guarded so getMagnitude is only asked for 4096 samples when the buffer has them.
        if (read.getNumSamples() == 4096)
        {
            EXPECT_EQ (read.getMagnitude (0, 4096), 0.0f);
        }
    }
}

//==============================================================================
// Feeds a signal through the stage in blocks and returns the left channel.
std::vector<float> runStage (ImpulseResponseStage& stage, const std::vector<float>& input, float drive, int block)
{
    // Drive is passed with every block; only left is returned since both channels carry the same
    // input.
    std::vector<float> left (input), right (input);
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (block))
    {
        const auto n = std::min (static_cast<size_t> (block), input.size() - start);
        float* channels[] { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> piece (channels, 2, n);
        stage.process (juce::dsp::ProcessContextReplacing<float> (piece), drive);
    }
    return left;
}

// 0.004 cycles per sample is 192 Hz at 48 kHz, low enough that the stage tests below compare the
// output with the delayed input within 2e-3.
std::vector<float> lowSine (size_t length, double cyclesPerSample = 0.004)
{
    std::vector<float> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * static_cast<double> (i)));
    return s;
}

TEST (ImpulseResponseStage, ConvolvesWithTheResponseAtTheHostRate)
{
    // A response that is a half-level impulse 10 samples late.
    juce::AudioBuffer<float> ir (2, 4096);
    ir.clear();
    ir.setSample (0, 10, 0.5f);
    ir.setSample (1, 10, 0.5f);
    const auto wav = makeFloatWav (ir, 96000);

    ImpulseResponseStage stage;
    // At 96 kHz the file's rate matches the host, so there is no resampler delay and the latency
    // is the convolution block alone.
    stage.prepare ({ 96000.0, 512, 2 }, wav.data(), wav.size());
    ASSERT_TRUE (stage.isLoaded());
    EXPECT_TRUE (stage.getLoadError().isEmpty());
    // No resampling: only the convolution's fixed block.
    EXPECT_EQ (stage.getLatency(), static_cast<float> (ImpulseResponseStage::convolutionBlock));
    EXPECT_EQ (stage.getResponseLength(), 4096);

    std::vector<float> input (3000, 0.0f);
    input[100] = 1.0f;
    input[2000] = -0.25f;

    // The input impulses at 100 and 2000 must land at 110 and 2010 plus the convolution block,
    // scaled to 0.5 and -0.125; every other sample stays at zero.
    const auto wet = runStage (stage, input, 1.0f, 700); // blocks above the convolution's block
    const size_t late = ImpulseResponseStage::convolutionBlock;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        const float expected = i == 110 + late ? 0.5f : (i == 2010 + late ? -0.125f : 0.0f);
        ASSERT_NEAR (wet[i], expected, 1e-5f) << i;
    }
}

TEST (ImpulseResponseStage, DryPathIsDelayedLikeTheResampledResponse)
{
    // A unit-impulse response at 48 kHz is 64 samples late, and the
    // convolution's block adds 64 more; the dry path is delayed alike, so any
    // drive gives the same (delayed) signal without combing.
    juce::AudioBuffer<float> ir (2, 4096);
    ir.clear();
    ir.setSample (0, 0, 1.0f);
    ir.setSample (1, 0, 1.0f);
    const auto wav = makeFloatWav (ir, 96000);
    const auto input = lowSine (8000);

    for (const float drive : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (drive);
        ImpulseResponseStage stage;
        stage.prepare ({ 48000.0, 256, 2 }, wav.data(), wav.size());
        // Going from 96 kHz down to 48 kHz gives the 64-sample resampler delay from the resampler
        // table, and the 64-sample convolution block brings the latency to 128.
        ASSERT_EQ (stage.getResamplerDelay(), 64);
        ASSERT_EQ (stage.getLatency(), 128.0f);

        const auto out = runStage (stage, input, drive, 256);
        // Skipping 3000 samples lets the filters settle; the same 128-sample alignment at drive 0,
        // 0.5 and 1 shows dry and wet are time-aligned, since a mix of misaligned paths would
        // comb.
        for (size_t i = 3000; i < out.size(); ++i)
            ASSERT_NEAR (out[i], input[i - 128], 2e-3f) << i;
    }
}

// An unreadable response must not turn drive into a fade to silence: a unit
// impulse stands in and the failure is reported.
TEST (ImpulseResponseStage, UnreadableResponseFallsBackToAUnitImpulse)
{
    const char garbage[] = "definitely not a wave file";
    const auto input = lowSine (8000);

    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        ImpulseResponseStage stage;
        // Garbage bytes at three host rates: the stage must report the failure text and still pass
        // the signal at its reported latency.
        stage.prepare ({ rate, 512, 2 }, garbage, sizeof (garbage));
        EXPECT_FALSE (stage.isLoaded());
        EXPECT_EQ (stage.getLoadError(), juce::String (ImpulseResponseStage::loadFailureText));

        const auto delay = static_cast<size_t> (stage.getLatency());
        const auto out = runStage (stage, input, 1.0f, 512);
        for (size_t i = 3000; i < out.size(); ++i)
            ASSERT_NEAR (out[i], input[i - delay], 2e-3f) << i;
    }
}

TEST (ImpulseResponseStage, PrepareAgainReplacesAFailedLoad)
{
    const char garbage[] = "x";
    ImpulseResponseStage stage;
    // A one-byte file fails first; the second prepare with valid bytes must clear both the failure
    // flag and the error text.
    stage.prepare ({ 48000.0, 128, 2 }, garbage, 1);
    ASSERT_FALSE (stage.isLoaded());

    const auto wav = makeFloatWav (decayingResponse(), 96000);
    stage.prepare ({ 48000.0, 128, 2 }, wav.data(), wav.size());
    EXPECT_TRUE (stage.isLoaded());
    EXPECT_TRUE (stage.getLoadError().isEmpty());
}

TEST (ImpulseResponseStage, OutputIsSanitisedAndClamped)
{
    const auto wav = makeFloatWav (decayingResponse(), 96000);
    ImpulseResponseStage stage;
    stage.prepare ({ 48000.0, 64, 2 }, wav.data(), wav.size());

    std::vector<float> input (640, 100.0f);
    // Drive 0 with a constant input of 100: after the latency every output sample must be exactly
    // the clamp value 8.
    const auto out = runStage (stage, input, 0.0f, 64);
    // Samples before the latency are skipped, as they hold the delay's initial contents rather
    // than delayed input.
    for (auto i = static_cast<size_t> (stage.getLatency()); i < out.size(); ++i)
        ASSERT_EQ (out[i], 8.0f);
}
} // namespace
