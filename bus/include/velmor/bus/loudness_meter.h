#pragma once

#include <cstdint>
#include <vector>

namespace velmor::bus
{
// Normalised biquad coefficients (a0 = 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The two stages of the ITU-R BS.1770 K-weighting, designed for any rate by
// the bilinear transform from their continuous-time parameters.
BiquadCoefficients makeKWeightingShelf (double sampleRate) noexcept;
BiquadCoefficients makeKWeightingHighPass (double sampleRate) noexcept;

// BS.1770 loudness from per-sample K-weighted energies: momentary (400 ms)
// and short-term (3 s) windows as running sums over one ring, and gated
// integrated loudness from a fixed histogram of 400 ms blocks taken every
// 100 ms (0.01 LU bins from -70 to +30 LUFS), so nothing grows with time.
class LoudnessMeter
{
public:
    static constexpr int numBins = 10001;
    static constexpr double binWidth = 0.01;
    static constexpr double absoluteGate = -70.0;

    // Message thread: window lengths for the rate, ring sized and cleared.
    void prepare (double sampleRate);

    // Clears the windows, the histogram and the counts (audio thread safe:
    // no allocation, and the ring needs no clearing because every cell is
    // written again before it is read).
    void reset() noexcept;

    // x: K-weighted energy summed over the channels for one sample.
    void addLoudnessSample (double x) noexcept;

    // -100 until the window has filled; clamped to -100..12.
    float getMomentaryLufs() const noexcept;
    float getShortTermLufs() const noexcept;

    // Gated integrated loudness over the histogram; -100 when no block passed.
    float computeIntegratedLoudness() const noexcept;

    // True once after a block has been added to the histogram.
    bool consumeHistogramChanged() noexcept;

    int getMomentaryLength() const noexcept { return momentaryLength; }
    int getShortTermLength() const noexcept { return shortTermLength; }
    int getHopLength() const noexcept { return hopLength; }
    std::int64_t getSamplesPushed() const noexcept { return pushed; }

private:
    static float windowLoudness (double sum, int length) noexcept;

    std::vector<double> ring;
    int writeIndex = 0;
    std::int64_t pushed = 0;
    int momentaryLength = 1, shortTermLength = 1, hopLength = 1, hopCounter = 0;
    double momentarySum = 0.0, shortTermSum = 0.0;
    std::vector<double> binEnergy;
    std::vector<std::int64_t> binCount;
    bool histogramChanged = false;
};
} // namespace velmor::bus
