/*
 * Runs each rendered block of the mix bus's output through per-channel K-weighting filters into
 * the bus's loudness meter, one summed energy per sample, and keeps running maxima of peak,
 * momentary and short-term loudness. prepare must run first: it sets the meter and filters for the
 * rate and clears every running value. read may then be called once per block, and getReadings
 * turns the state gathered so far into dB figures at any point.
 */
#include "bus_loudness_reader.h"

#include <algorithm>
#include <cmath>

namespace velmor::session
{
namespace
{
juce::dsp::IIR::Coefficients<float>::Ptr toFilterCoefficients (const bus::BiquadCoefficients& c)
{
    // a0 is passed as 1, so the bus's a1 and a2 are used as they stand, without further
    // normalising.
    return new juce::dsp::IIR::Coefficients<float> (static_cast<float> (c.b0), static_cast<float> (c.b1), static_cast<float> (c.b2),
                                                   1.0f, static_cast<float> (c.a1), static_cast<float> (c.a2));
}
} // namespace

void BusLoudnessReader::prepare (double sampleRate)
{
    meter.prepare (sampleRate);
    meter.reset();

    const auto shelfCoefficients = toFilterCoefficients (bus::makeKWeightingShelf (sampleRate));
    const auto highPassCoefficients = toFilterCoefficients (bus::makeKWeightingHighPass (sampleRate));

    // Both channels share one coefficient object, but each filter keeps its own state, which is
    // cleared so nothing from an earlier render carries over.
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        shelf[ch].coefficients = shelfCoefficients;
        highPass[ch].coefficients = highPassCoefficients;
        shelf[ch].reset();
        highPass[ch].reset();
    }

    maxPeak = 0.0f;
    maxMomentary = maxShortTerm = -100.0f;
}

void BusLoudnessReader::read (const juce::AudioBuffer<float>& output, int n)
{
    // A mono buffer contributes its one channel's energy; channels past the second are ignored.
    const int channels = std::min (2, output.getNumChannels());

    for (int i = 0; i < n; ++i)
    {
        double energy = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float y = output.getSample (ch, i);
            maxPeak = std::max (maxPeak, std::abs (y));
            // The peak is taken from the raw sample, before weighting.
            const float k = highPass[(std::size_t) ch].processSample (shelf[(std::size_t) ch].processSample (y));
            energy += static_cast<double> (k) * k;
        }

        meter.addLoudnessSample (energy);
    }

    // Maxima are sampled once per block, from what the meter reads after the block's last sample,
    // not at every sample.
    maxMomentary = std::max (maxMomentary, meter.getMomentaryLufs());
    maxShortTerm = std::max (maxShortTerm, meter.getShortTermLufs());
}

BusLoudness BusLoudnessReader::getReadings() const
{
    BusLoudness readings;
    readings.integratedLufs = meter.computeIntegratedLoudness();
    readings.shortTermLufs = meter.getShortTermLufs();
    readings.maxShortTermLufs = maxShortTerm;
    readings.maxMomentaryLufs = maxMomentary;
    // Example: maxPeak 0.5 gives 20·log10(0.5) ≈ -6.0 dBFS; a silent render reports -100.
    readings.maxPeakDb = maxPeak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (maxPeak)) : -100.0f;
    return readings;
}
} // namespace velmor::session
