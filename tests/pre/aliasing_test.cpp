// Aliasing of every oversampled colour kernel at 44.1 kHz, driven as hard as
// the chain can drive it by a full-scale high sine. Everything in the output
// spectrum that is neither the fundamental nor one of its in-band harmonics is
// folded-back distortion; the strongest such component relative to the
// fundamental is each circuit's alias level.

#include "circuit_rows.h"
#include "pre/test_hooks/colour_path.h"

#include "velmor/common/circuits.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velmor::pre::test
{
namespace
{
constexpr double rate = 44100.0;
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;
constexpr int fundamentalBin = 3715; // 10000.0 Hz at 2.69 Hz per bin
constexpr int guardBins = 8;         // window main lobe and follower ripple

// The worst alias may not come closer to the fundamental than this.
constexpr float aliasLimitDb = -50.0f;

const char* captionOfKind (int kind)
{
    return velmor::definitionOf (circuitAt (kind)).caption;
}

std::vector<float> spectrumOfHardDrivenSine (int kind)
{
    const double frequency = fundamentalBin * rate / fftSize;
    const int total = 3 * fftSize;
    juce::AudioBuffer<float> buffer (1, total);
    for (int i = 0; i < total; ++i)
        buffer.setSample (0, i, static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));

    ColourPath path (rate, 1, 512);
    path.process (buffer, circuitAt (kind), { 1.0f, 0.2f, 150.0f });

    // Blackman-Harris window over the settled last part.
    std::vector<float> data (2 * fftSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
    {
        const double p = 2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1);
        const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        data[static_cast<size_t> (i)] = static_cast<float> (w) * buffer.getSample (0, total - fftSize + i);
    }

    juce::dsp::FFT fft (fftOrder);
    fft.performFrequencyOnlyForwardTransform (data.data());
    data.resize (fftSize / 2 + 1);
    return data;
}

float strongestAliasDb (const std::vector<float>& magnitude)
{
    const int nyquistBin = fftSize / 2;
    std::vector<bool> legitimate (magnitude.size(), false);
    auto mark = [&] (int bin)
    {
        for (int b = std::max (0, bin - guardBins); b <= std::min (nyquistBin, bin + guardBins); ++b)
            legitimate[static_cast<size_t> (b)] = true;
    };

    mark (0);
    for (int harmonic = 1; harmonic * fundamentalBin < nyquistBin; ++harmonic)
        mark (harmonic * fundamentalBin);

    float fundamental = 0.0f;
    for (int b = fundamentalBin - 2; b <= fundamentalBin + 2; ++b)
        fundamental = std::max (fundamental, magnitude[static_cast<size_t> (b)]);

    float alias = 0.0f;
    for (size_t b = 0; b < magnitude.size(); ++b)
        if (! legitimate[b])
            alias = std::max (alias, magnitude[b]);

    return 20.0f * std::log10 (std::max (alias, 1.0e-12f) / fundamental);
}

class Aliasing : public ::testing::TestWithParam<int>
{
};

TEST_P (Aliasing, StrongestAliasOfAHardDrivenHighSineStaysFarBelowTheFundamental)
{
    const int kind = GetParam();
    const float aliasDb = strongestAliasDb (spectrumOfHardDrivenSine (kind));

    std::printf ("alias level at 44.1 kHz, circuit \"%s\": %.1f dB\n", captionOfKind (kind), aliasDb);
    RecordProperty ("aliasDb", std::to_string (aliasDb));
    EXPECT_LT (aliasDb, aliasLimitDb);
}

INSTANTIATE_TEST_SUITE_P (Circuits, Aliasing, ::testing::Range (0, 8),
                          [] (const auto& info) { return std::string ("kind") + std::to_string (info.param); });
} // namespace
} // namespace velmor::pre::test
