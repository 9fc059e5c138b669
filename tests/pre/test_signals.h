/*
 * Builds repeatable stereo test buffers (seeded white noise, an exponential sine sweep, or
 * silence), names them for test messages, finds a buffer's peak while flagging any non-finite
 * sample, and runs a DSP component over a whole buffer in place. makeSignal writes channel 0 and,
 * when there is one, channel 1; any further channels stay cleared. processInPlace wraps the buffer
 * in an AudioBlock so the component reads and writes the same samples.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace velmor::pre::test
{
enum class TestSignal
{
    noise,   // full-scale white noise
    sweep,   // full-scale exponential sine sweep, 20 Hz to 0.45 x rate
    silence
};

inline const char* signalName (TestSignal s)
{
    switch (s)
    {
        case TestSignal::noise: return "noise";
        case TestSignal::sweep: return "sweep";
        // Silence and any value not listed above both fall here.
        default: return "silence";
    }
}

inline juce::AudioBuffer<float> makeSignal (TestSignal kind, double rate, int channels, int samples, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // Cleared first so that channels beyond the second stay zero.
    buffer.clear();
    // A fixed seed makes the noise identical from run to run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    // At 48 kHz, f1 is 21600 Hz, which keeps the sweep below Nyquist.
    const double f0 = 20.0, f1 = 0.45 * rate;
    const double duration = samples / rate;
    // The sweep's growth constant: at 48 kHz, ln(21600 / 20) is about 6.98.
    const double k = std::log (f1 / f0);

    for (int i = 0; i < samples; ++i)
    {
        float left = 0.0f, right = 0.0f;
        if (kind == TestSignal::noise)
        {
            left = uniform (rng);
            // Both channels draw from one generator in turn, so they differ yet still follow the
            // seed.
            right = uniform (rng);
        }
        else if (kind == TestSignal::sweep)
        {
            const double t = i / rate;
            // The phase is the integral of the instantaneous frequency f0 * exp(t / duration * k),
            // so the frequency starts at f0 and reaches f1 at t = duration.
            const double phase = 2.0 * juce::MathConstants<double>::pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
            left = static_cast<float> (std::sin (phase));
            // The cosine keeps the right channel a quarter cycle ahead of the left.
            right = static_cast<float> (std::cos (phase));
        }
        buffer.setSample (0, i, left);
        // A mono buffer keeps only the left value.
        if (channels > 1)
            buffer.setSample (1, i, right);
    }
    return buffer;
}

// Largest absolute sample, or infinity when any sample is not finite.
inline float peakOrInfinity (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (c, i);
            // Returns at the first non-finite sample, without scanning the rest.
            if (! std::isfinite (v))
                return std::numeric_limits<float>::infinity();
            peak = std::max (peak, std::abs (v));
        }
    return peak;
}
// Runs a component over the whole buffer in place, as one block.
template <typename Component>
void processInPlace (Component& component, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    component.process (juce::dsp::ProcessContextReplacing<float> (block));
}

} // namespace velmor::pre::test
