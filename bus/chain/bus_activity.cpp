/*
 * Measures the stereo input of each sub-block and, once per control block of about 10 ms, turns
 * the gathered energy, peak, low-band energy and sag into a smoothed activity value between 0 and
 * 1. analyse runs on every sub-block before updateWhenComplete, which does nothing until a full
 * control block has been counted and then updates the value and restarts the sums. alignTo
 * restarts the count at a timeline phase.
 */
#include "velmor/bus/chain/bus_activity.h"

#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/timeline_anchor.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
void BusActivity::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sampleRate = spec.sampleRate;
    // For example, 48 kHz gives 480 samples and a control rate of 100 Hz.
    controlBlockLength = std::max (1, static_cast<int> (std::lround (0.01 * sampleRate)));
    const double controlRate = sampleRate / controlBlockLength;
    // A one-pole low-pass near 140 Hz; its energy in analyse shows how much of the input is low.
    inputLowPassFactor = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 140.0 / sampleRate));
    activityAttack = static_cast<float> (std::exp (-1.0 / (controlRate * 0.055)));
    activityRelease = static_cast<float> (std::exp (-1.0 / (controlRate * 0.62)));
    // The smoothed value is cleared only here, so reset and alignTo keep it.
    busActivity = 0.0f;
    reset();
}

void BusActivity::reset() noexcept
{
    startControlBlock();
    lowPassState = {};
}

void BusActivity::alignTo (std::int64_t position) noexcept
{
    startControlBlock();
    // Starting the count at the timeline phase instead of zero ties control-block boundaries to
    // the timeline position.
    controlBlockPosition = static_cast<int> (phaseOnTimeline (position, controlBlockLength));
}

void BusActivity::startControlBlock() noexcept
{
    controlBlockPosition = 0;
    activityEnergy = activityLowEnergy = activitySag = 0.0;
    activityPeak = 0.0f;
}

InputMeasurement BusActivity::analyse (const juce::dsp::AudioBlock<const float>& view) noexcept
{
    InputMeasurement m;
    const int n = static_cast<int> (view.getNumSamples());
    double lowEnergy = 0.0;

    // Only the first two channels are read, so the view must have at least two.
    for (size_t c = 0; c < 2; ++c)
    {
        const float* in = view.getChannelPointer (c);
        float& s = lowPassState[c];
        double energy = 0.0, low = 0.0;
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            const float v = sanitiseAndClamp8 (in[i]);
            energy += static_cast<double> (v) * v;
            peak = std::max (peak, std::abs (v));
            s = v + (s - v) * inputLowPassFactor;
            low += static_cast<double> (s) * s;
        }

        m.channelEnergy[c] = energy;
        m.channelPeak[c] = peak;
        m.energy += energy;
        m.peak = std::max (m.peak, peak);
        lowEnergy += low;
    }

    activityEnergy += m.energy;
    activityLowEnergy += lowEnergy;
    activityPeak = std::max (activityPeak, m.peak);
    controlBlockPosition += n;
    return m;
}

void BusActivity::updateWhenComplete() noexcept
{
    if (controlBlockPosition < controlBlockLength)
        return;

    // Both channels' samples count, hence twice the control-block length.
    const double samples = 2.0 * controlBlockLength;
    const double rms = std::sqrt (activityEnergy / samples);
    const double level = gainToDbFloored (rms);
    // -34 dB maps to 0 and -6 dB to 1; for example -20 dB gives 0.5.
    const float m = static_cast<float> (std::clamp ((level + 34.0) / 28.0, 0.0, 1.0));
    const double r = std::max (rms, 1.0e-5);
    // A peak-to-RMS ratio of 1.4 maps to 0 and 5.2 to 1; the floor on r keeps silence from
    // dividing by zero.
    const float crest = static_cast<float> (std::clamp ((activityPeak / r - 1.4) / 3.8, 0.0, 1.0));
    // A low-band share of 0.08 of the RMS maps to 0 and 0.83 to 1.
    const float low = static_cast<float> (std::clamp ((std::sqrt (activityLowEnergy / samples) / r - 0.08) / 0.75, 0.0, 1.0));
    const float sag = static_cast<float> (activitySag / controlBlockLength);

    const float sm = smoothStep (m);
    // The weights add up to 1.08, so the clamp keeps the target within 0 to 1.
    const float target = std::clamp (smoothStep (low) * sm * 0.2f + sm * 0.68f + smoothStep (crest) * 0.12f + sag * 0.08f,
                                     0.0f, 1.0f);
    // Once per control block: rising uses the 55 ms attack, falling the 620 ms release.
    busActivity = target + (busActivity - target) * (target > busActivity ? activityAttack : activityRelease);

    startControlBlock();
}
} // namespace velmor::bus
