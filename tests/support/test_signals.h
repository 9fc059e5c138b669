#pragma once

// Test signals and measurements on whole signals, shared by the processors'
// chain tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace velmor::test
{
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<std::vector<float>>; // [channel][sample]

// Plays a whole signal through process (block) in host blocks of hostBlock
// samples, or of sizes taken in turn from sizes; before (pos) runs ahead of
// the block that starts at pos.
template <typename Before, typename Process>
Signal renderInBlocks (const Signal& input, int hostBlock, const std::vector<int>& sizes, Before&& before, Process&& process)
{
    const auto channels = static_cast<int> (input.size());
    const auto length = static_cast<long> (input[0].size());
    Signal output (input.size(), std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer (channels, std::max (hostBlock, 1));
    for (int size : sizes)
        buffer.setSize (channels, std::max (size, buffer.getNumSamples()));

    std::size_t turn = 0;
    for (long pos = 0; pos < length;)
    {
        const int wanted = sizes.empty() ? hostBlock : sizes[turn++ % sizes.size()];
        const int n = static_cast<int> (std::min<long> (wanted, length - pos));
        before (pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            std::copy_n (input[static_cast<size_t> (c)].begin() + pos, n, block.getWritePointer (c));
        process (block);
        for (int c = 0; c < channels; ++c)
            std::copy_n (block.getReadPointer (c), n, output[static_cast<size_t> (c)].begin() + pos);
        pos += n;
    }
    return output;
}

inline long samples (double rate, double seconds)
{
    return static_cast<long> (std::lround (rate * seconds));
}

// Stereo sine (right channel at 0.9 of the left's level).
inline Signal sine (double rate, double seconds, double frequency, float amplitude)
{
    Signal s (2, std::vector<float> (static_cast<size_t> (samples (rate, seconds))));
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        s[0][i] = amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * static_cast<double> (i) / rate));
        s[1][i] = 0.9f * s[0][i];
    }
    return s;
}

// A kick-drum-like signal: every 0.25 s a 2 ms rise into a sine sweeping from
// 120 Hz down to 50 Hz that decays in about 80 ms.
inline Signal kicks (double rate, double seconds, float amplitude)
{
    Signal s (2, std::vector<float> (static_cast<size_t> (samples (rate, seconds))));
    const long period = samples (rate, 0.25);
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        const double t = static_cast<double> (static_cast<long> (i) % period) / rate;
        const double rise = std::min (1.0, t / 0.002);
        const double phase = 2.0 * pi * (50.0 * t + 70.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
        const double v = amplitude * rise * rise * std::exp (-t / 0.08) * std::sin (phase);
        s[0][i] = static_cast<float> (v);
        s[1][i] = static_cast<float> (0.8 * v);
    }
    return s;
}

inline Signal noise (double rate, double seconds, float amplitude, unsigned seed = 7)
{
    Signal s (2, std::vector<float> (static_cast<size_t> (samples (rate, seconds))));
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    for (auto& channel : s)
        for (auto& x : channel)
            x = uniform (rng);
    return s;
}

inline double rms (const std::vector<float>& x, long from = 0, long to = -1)
{
    if (to < 0)
        to = static_cast<long> (x.size());
    double sum = 0.0;
    for (long i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

inline float peak (const std::vector<float>& x, long from = 0, long to = -1)
{
    if (to < 0)
        to = static_cast<long> (x.size());
    float p = 0.0f;
    for (long i = from; i < to; ++i)
        p = std::max (p, std::abs (x[static_cast<size_t> (i)]));
    return p;
}

// The largest sample-to-sample step.
inline float largestStep (const std::vector<float>& x, long from, long to)
{
    float largest = 0.0f;
    for (long i = std::max (1L, from); i < to; ++i)
        largest = std::max (largest, std::abs (x[static_cast<size_t> (i)] - x[static_cast<size_t> (i - 1)]));
    return largest;
}

// The largest second difference: a click (a step or a kink) shows up here far
// above what a smooth low-frequency signal has.
inline float largestSecondDifference (const std::vector<float>& x, long from, long to)
{
    float largest = 0.0f;
    for (long i = std::max (2L, from); i < to; ++i)
    {
        const auto k = static_cast<size_t> (i);
        largest = std::max (largest, std::abs (x[k] - 2.0f * x[k - 1] + x[k - 2]));
    }
    return largest;
}

// The lag (0..maxLag) at which output best matches input, by cross-
// correlation over [from, from + count) of the output.
inline long bestLag (const std::vector<float>& input, const std::vector<float>& output, long from, long count, long maxLag)
{
    long best = 0;
    double bestValue = -1.0e300;
    for (long lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (long i = from; i < from + count; ++i)
            sum += static_cast<double> (output[static_cast<size_t> (i)]) * input[static_cast<size_t> (i - lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Noise low-passed at 3 kHz: the band where the oversamplers' group delay
// is the latency they report.
inline Signal lowNoise (double rate, double seconds, float amplitude = 0.1f, unsigned seed = 11)
{
    auto s = noise (rate, seconds, amplitude, seed);
    const double c = std::exp (-2.0 * pi * 3000.0 / rate);
    for (auto& channel : s)
    {
        double y1 = 0.0, y2 = 0.0;
        for (auto& x : channel)
        {
            y1 = c * y1 + (1.0 - c) * x;
            y2 = c * y2 + (1.0 - c) * y1;
            x = static_cast<float> (y2 * 3.0);
        }
    }
    return s;
}
} // namespace velmor::test
