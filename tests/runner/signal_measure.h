#pragma once

// Measurements on test signals: tone level by Hann-windowed projection, so a
// tone can be read next to others without leakage swamping it.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace runner_test
{
constexpr double pi = 3.14159265358979323846;

// Index of the first sample of signal[from, to) farther than tolerance from
// target, or -1: one check per case instead of one per sample.
inline long firstSampleOffTarget (const std::vector<float>& signal, std::size_t from, std::size_t to, float target, float tolerance)
{
    for (std::size_t i = from; i < to && i < signal.size(); ++i)
        if (! (std::abs (signal[i] - target) <= tolerance))
            return static_cast<long> (i);
    return -1;
}

// Complex amplitude of the component at frequency over signal[first, first + count):
// a pure tone A sin(w n + p) gives magnitude A and argument p - pi / 2 (phase of
// the cosine), with the phase referred to sample index 0.
inline std::complex<double> toneAt (const std::vector<float>& signal, std::size_t first, std::size_t count,
                                    double frequency, double sampleRate)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    std::complex<double> sum;
    double weight = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (count));
        const auto n = static_cast<double> (first + i);
        sum += hann * static_cast<double> (signal[first + i]) * std::polar (1.0, -w * n);
        weight += hann;
    }
    return 2.0 * sum / weight;
}

inline double toDecibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

inline std::vector<float> sine (std::size_t length, double frequency, double sampleRate, float amplitude, long offset = 0)
{
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * static_cast<double> (static_cast<long> (i) + offset) / sampleRate));
    return out;
}
} // namespace runner_test
