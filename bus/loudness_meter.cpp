/*
 * Computes BS.1770 loudness from K-weighted energies fed one sample at a time. addLoudnessSample
 * keeps the last shortTermLength energies in a ring with two running sums. It subtracts the cell
 * leaving each window before overwriting it. Every hopLength samples, once the momentary window is
 * full, the momentary mean square becomes a block, and the block goes into a fixed histogram bin
 * if it clears the -70 gate. computeIntegratedLoudness takes its relative gate from that histogram
 * and averages the bins above it. prepare must run first: until then the ring is empty and samples
 * are ignored.
 */
#include "velmor/bus/loudness_meter.h"

#include "velmor/common/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
    // Loudness of a mean square, as BS.1770 defines it (the -0.691 offset
    // makes a 997 Hz sine read its level in dBFS).
    double loudnessOf (double meanSquare) noexcept
    {
        return 10.0 * std::log10 (std::max (meanSquare, 1e-18)) - 0.691;
    }

    // The negated comparison sends NaN to -100 as well as anything quieter; silence reaches here
    // near -180 because loudnessOf floors the mean square at 1e-18.
    float clampReading (double lufs) noexcept
    {
        if (! (lufs >= -100.0))
            return -100.0f;
        return static_cast<float> (std::min (lufs, 12.0));
    }

    // At least one sample, so a window length is never zero and the divisions by it stay defined;
    // 0.4 s at 48000 Hz gives 19200.
    int roundedLength (double seconds, double rate) noexcept
    {
        return std::max (1, static_cast<int> (std::llround (seconds * rate)));
    }
} // namespace

BiquadCoefficients makeKWeightingShelf (double fs) noexcept
{
    const double K = std::tan (5284.078578647628 / fs); // tan (pi x 1681.97 Hz / fs)
    const double Q = 0.7071752369554196;
    const double Vh = std::pow (10.0, 0.19999219269866736); // +3.9998 dB
    const double Vb = std::pow (Vh, 0.4996667741545416);
    const double a0 = 1.0 + K / Q + K * K;

    BiquadCoefficients c;
    c.b0 = (Vh + Vb * K / Q + K * K) / a0;
    c.b1 = 2.0 * (K * K - Vh) / a0;
    c.b2 = (Vh - Vb * K / Q + K * K) / a0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

BiquadCoefficients makeKWeightingHighPass (double fs) noexcept
{
    const double K = std::tan (119.8061151453059 / fs); // tan (pi x 38.135 Hz / fs)
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;

    // The numerator stays (1, -2, 1) unscaled, as in the standard's table;
    // the -0.691 offset of the loudness formula accounts for it.
    BiquadCoefficients c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

void LoudnessMeter::prepare (double sampleRate)
{
    sampleRate = clampSampleRate (sampleRate);
    momentaryLength = roundedLength (0.4, sampleRate);
    // The ring is sized to shortTermLength, so this keeps the momentary window inside it.
    shortTermLength = std::max (momentaryLength, roundedLength (3.0, sampleRate));
    hopLength = roundedLength (0.1, sampleRate);

    // Every allocation happens here, which is what lets reset run on the audio thread.
    ring.assign (static_cast<size_t> (shortTermLength), 0.0);
    binEnergy.assign (numBins, 0.0);
    binCount.assign (numBins, 0);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    writeIndex = 0;
    pushed = 0;
    hopCounter = 0;
    momentarySum = shortTermSum = 0.0;
    std::fill (binEnergy.begin(), binEnergy.end(), 0.0);
    std::fill (binCount.begin(), binCount.end(), std::int64_t { 0 });
    histogramChanged = false;
}

void LoudnessMeter::addLoudnessSample (double x) noexcept
{
    if (ring.empty())
        return;

    // NaN, infinities, zero and negative energies all enter as 0, so one bad sample cannot corrupt
    // the running sums for the next three seconds.
    if (! (std::isfinite (x) && x > 0.0))
        x = 0.0;

    if (pushed >= momentaryLength)
    {
        // The ring holds shortTermLength >= momentaryLength cells, so the
        // cell momentaryLength behind the write index is always inside it.
        int leaving = writeIndex - momentaryLength;
        if (leaving < 0)
            leaving += shortTermLength;
        // Repeated add and subtract leaves rounding residue; the floor stops it from driving the
        // sum below zero.
        momentarySum = std::max (0.0, momentarySum - ring[static_cast<size_t> (leaving)]);
    }

    // Once the ring is full, the cell about to be overwritten holds the sample from exactly
    // shortTermLength ago, so it must leave the sum before the write below.
    if (pushed >= shortTermLength)
        shortTermSum = std::max (0.0, shortTermSum - ring[static_cast<size_t> (writeIndex)]);

    ring[static_cast<size_t> (writeIndex)] = x;
    if (++writeIndex >= shortTermLength)
        writeIndex = 0;

    momentarySum += x;
    shortTermSum += x;
    ++pushed;

    if (++hopCounter < hopLength)
        return;

    hopCounter = 0;

    // With no full window yet, the hop passes without a block; at 48 kHz (hop 4800, window 19200)
    // the first block is taken at the fourth hop, and blocks then overlap by 75 %.
    if (pushed < momentaryLength)
        return;

    const double meanSquare = momentarySum / momentaryLength;
    const double block = loudnessOf (meanSquare);

    if (! (block >= absoluteGate))
        return;

    // The mean square, not the loudness, is summed per bin so that gating later averages energies;
    // a block of -23 LUFS lands in bin (-23 + 70) / 0.01 = 4700, and anything above +30 lands in
    // the top bin.
    const double position = std::nearbyint ((block - absoluteGate) / binWidth);
    const auto bin = static_cast<size_t> (std::clamp (position, 0.0, static_cast<double> (numBins - 1)));
    binEnergy[bin] += meanSquare;
    binCount[bin] += 1;
    histogramChanged = true;
}

float LoudnessMeter::windowLoudness (double sum, int length) noexcept
{
    return clampReading (loudnessOf (sum / length));
}

float LoudnessMeter::getMomentaryLufs() const noexcept
{
    return pushed >= momentaryLength ? windowLoudness (momentarySum, momentaryLength) : -100.0f;
}

float LoudnessMeter::getShortTermLufs() const noexcept
{
    return pushed >= shortTermLength ? windowLoudness (shortTermSum, shortTermLength) : -100.0f;
}

float LoudnessMeter::computeIntegratedLoudness() const noexcept
{
    double totalEnergy = 0.0;
    std::int64_t totalCount = 0;

    for (size_t i = 0; i < binCount.size(); ++i)
    {
        totalEnergy += binEnergy[i];
        totalCount += binCount[i];
    }

    if (totalCount == 0)
        return -100.0f;

    // The relative gate is 10 LU below the loudness of all blocks past the absolute gate. ceil
    // drops bins below it. For an overall -20 LUFS the gate is -30, and the sum starts at bin
    // 4000, so gating is exact only to 0.01 LU.
    const double relativeGate = loudnessOf (totalEnergy / static_cast<double> (totalCount)) - 10.0;
    const double firstPosition = std::ceil ((std::max (relativeGate, absoluteGate) - absoluteGate) / binWidth);
    const auto first = static_cast<size_t> (std::clamp (firstPosition, 0.0, static_cast<double> (numBins - 1)));

    double energy = 0.0;
    std::int64_t count = 0;

    for (size_t i = first; i < binCount.size(); ++i)
    {
        energy += binEnergy[i];
        count += binCount[i];
    }

    if (count == 0)
        return -100.0f;

    return clampReading (loudnessOf (energy / static_cast<double> (count)));
}

// Clearing the flag here lets the caller rescan the histogram only after a new block arrived.
bool LoudnessMeter::consumeHistogramChanged() noexcept
{
    const bool changed = histogramChanged;
    histogramChanged = false;
    return changed;
}
} // namespace velmor::bus
