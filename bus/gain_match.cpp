/*
 * Carries out the gain-match measurement for a processor. prepare sets durations from the rate and
 * clears everything. On the audio thread, consumeResetRequest and updateArming run before measure
 * for each sub-block. Atomics carry the outcome to the timer.
 */
#include "bus/gain_match.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
void BusGainMatch::prepare (double sampleRate)
{
    // A non-finite rate falls back to 48 kHz. At 48 kHz, needSamples is 31200 and limitSamples is
    // 192000.
    const double rate = std::clamp (std::isfinite (sampleRate) ? sampleRate : 48000.0, 8000.0, 768000.0);
    // Durations round half away from zero.
    needSamples = std::llround (rate * 0.65);
    limitSamples = std::llround (rate * 4.0);

    armed = measuring = false;
    clearAccumulators();
    result.store (0.0f);
    resultReady.store (false);
    finished.store (false);
    succeeded.store (false);
    resetRequested.store (false);
}

void BusGainMatch::clearAccumulators() noexcept
{
    dryEnergy = wetEnergy = 0.0;
    countedSamples = totalSamples = 0;
}

void BusGainMatch::consumeResetRequest() noexcept
{
    if (! resetRequested.exchange (false))
        return;

    armed = measuring = false;
    clearAccumulators();
    resultReady.exchange (false);
    finished.exchange (false);
}

void BusGainMatch::updateArming (float gainMatchSwitch) noexcept
{
    const bool on = gainMatchSwitch > 0.5f;

    // Only the rising edge clears and starts a round. Staying on after a round has finished does
    // not start another one.
    if (on && ! armed)
    {
        clearAccumulators();
        measuring = true;
    }
    else if (! on)
    {
        measuring = false;
    }

    armed = on;
}

void BusGainMatch::measure (const juce::AudioBuffer<float>& delayedDry, int offset, int numSamples,
                            double outputEnergy, float outputDb) noexcept
{
    if (! measuring || numSamples <= 0)
        return;

    double dry = 0.0;
    const int start = std::max (0, offset);
    const int end = std::min (start + numSamples, delayedDry.getNumSamples());

    for (int ch = 0; ch < std::min (2, delayedDry.getNumChannels()); ++ch)
    {
        const float* samples = delayedDry.getReadPointer (ch);
        for (int i = start; i < end; ++i)
            dry += static_cast<double> (samples[i]) * samples[i];
    }

    totalSamples += numSamples;

    // dry sums up to two channels, so the gate is twice the per-channel mean square times the
    // length. A 512-sample sub-block needs dry above about 0.00324.
    if (dry > 2.0 * numSamples * gateMeanSquare)
    {
        dryEnergy += dry;
        wetEnergy += outputEnergy;
        countedSamples += numSamples;
    }

    // A round ends when enough gated programme has been counted, or when the 4 s limit passes
    // regardless of how much was counted.
    if (countedSamples < needSamples && totalSamples < limitSamples)
        return;

    // A failed round still raises count and sets finished, but it leaves result and resultReady
    // untouched.
    const bool success = countedSamples >= needSamples && dryEnergy > 1e-12 && wetEnergy > 1e-12;

    succeeded.store (success);
    count.fetch_add (1);

    if (success)
    {
        // Dry energy twice the wet energy gives +3.01 dB on top of the current output value before
        // the clamp.
        const double difference = 10.0 * std::log10 (dryEnergy / wetEnergy);
        result.store (static_cast<float> (std::clamp (static_cast<double> (outputDb) + difference, -12.0, 12.0)));
        resultReady.store (true);
    }

    finished.store (true);
    measuring = false;
}
} // namespace velmor::bus
