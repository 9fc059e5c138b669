/*
 * Applies the smoothed output gain and publishes every meter reading for a stereo block.
 * processOutputStage and updateBypassedMeters both lead into meterOutput. Its applyGain flag
 * decides whether samples are scaled and written back or only read. Per sample it accumulates
 * energies, peaks, stereo products and a K-weighted energy for the LoudnessMeter. Then, once per
 * call, it folds those sums into 400 ms followers and writes the readings. A reset requested by
 * the editor is taken up at the start of the next meterOutput call. prepare must run first, as it
 * builds the coefficient objects meterOutput dereferences.
 */
#include "velmor/bus/output_stage.h"

#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
    // a0 is passed as 1 because BiquadCoefficients are already normalised; the doubles are
    // narrowed to float here.
    juce::dsp::IIR::Coefficients<float>::Ptr toJuce (const BiquadCoefficients& c)
    {
        return new juce::dsp::IIR::Coefficients<float> (static_cast<float> (c.b0), static_cast<float> (c.b1), static_cast<float> (c.b2),
                                                        1.0f, static_cast<float> (c.a1), static_cast<float> (c.a2));
    }

    // RMS for display, limited to 0..1; a negative mean square from rounding is treated as 0
    // before the square root.
    float clampedLevel (double meanSquare) noexcept
    {
        return static_cast<float> (std::clamp (std::sqrt (std::max (meanSquare, 0.0)), 0.0, 1.0));
    }

    // Both sides are floored at 1e-18, so silence on both gives 0 dB instead of dividing by zero.
    // Side 0 against mid 0.01 gives -160 dB, which the caller clamps to -60.
    double energyRatioDb (double numerator, double denominator) noexcept
    {
        return 10.0 * std::log10 (std::max (numerator, 1e-18) / std::max (denominator, 1e-18));
    }
} // namespace

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec, float outputDb)
{
    sampleRate = clampSampleRate (spec.sampleRate);
    // The gain jumps straight to the target, so the first block has no ramp.
    outputGain = dbToGain (outputDb);

    shelfCoefficients = toJuce (makeKWeightingShelf (sampleRate));
    highPassCoefficients = toJuce (makeKWeightingHighPass (sampleRate));

    // Both channels read one coefficient object; their states start silent.
    shelf = {};
    highPass = {};

    inputMeanSquare = outputMeanSquare = 0.0;
    inputMeanSquarePerChannel = {};
    outputMeanSquarePerChannel = {};
    correlationProduct = correlationLeft = correlationRight = 0.0;

    maxPeakHold = 0.0f;
    // A request made before prepare is dropped, since everything it would clear is cleared below
    // anyway.
    meterResetRequested.store (false);
    loudness.prepare (sampleRate);
    resetLoudnessMeters();
}

void OutputStage::resetLoudnessMeters() noexcept
{
    loudness.reset();
    // -100 is the value the loudness readings hold while there is no measurement.
    readings.momentaryLufs.exchange (-100.0f);
    readings.shortTermLufs.exchange (-100.0f);
    readings.integratedLufs.exchange (-100.0f);
}

double OutputStage::processOutputStage (const juce::dsp::AudioBlock<float>& view, int n, float outputDb,
                                        double inputEnergy, const std::array<double, 2>& inputEnergyPerChannel,
                                        float inputPeak, const std::array<float, 2>& inputPeakPerChannel) noexcept
{
    // With fewer than two channels nothing is scaled or metered, and the readings keep their last
    // values.
    if (view.getNumChannels() < 2)
        return 0.0;

    // n is limited to the view, so a larger count cannot run past the channel data.
    n = std::clamp (n, 0, static_cast<int> (view.getNumSamples()));
    return meterOutput<true> (view.getChannelPointer (0), view.getChannelPointer (1), n, outputDb,
                              inputEnergy, inputEnergyPerChannel, inputPeak, inputPeakPerChannel);
}

void OutputStage::updateBypassedMeters (const juce::dsp::AudioBlock<const float>& view,
                                        const juce::AudioBuffer<float>& delayedDry, int n) noexcept
{
    // Any other layout returns without touching the readings.
    if (view.getNumChannels() != 2 || delayedDry.getNumChannels() < 2)
        return;

    n = std::clamp (n, 0, std::min (static_cast<int> (view.getNumSamples()), delayedDry.getNumSamples()));

    std::array<double, 2> energy {};
    std::array<float, 2> peak {};

    // The caller has no chain input figures in bypass, so the live input's energy and peak are
    // measured here.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float* in = view.getChannelPointer (ch);

        for (int i = 0; i < n; ++i)
        {
            const float v = in[i];
            energy[ch] += static_cast<double> (v) * v;
            peak[ch] = std::max (peak[ch], std::abs (v));
        }
    }

    // The dry buffer is only read: the gain-free path never writes back.
    meterOutput<false> (const_cast<float*> (delayedDry.getReadPointer (0)), const_cast<float*> (delayedDry.getReadPointer (1)), n, 0.0f,
                        energy[0] + energy[1], energy, std::max (peak[0], peak[1]), peak);

    // No chain stage ran, so these readings are set to zero rather than left at the last processed
    // values.
    readings.glueReduction.exchange (0.0f);
    readings.glueReductionDb.exchange (0.0f);
    readings.effectiveLoad.exchange (0.0f);
    readings.livePreCount.exchange (0);
}

template <bool applyGain>
double OutputStage::meterOutput (float* left, float* right, int n, float outputDb,
                                 double inputEnergy, const std::array<double, 2>& inputEnergyPerChannel,
                                 float inputPeak, const std::array<float, 2>& inputPeakPerChannel) noexcept
{
    const float go = dbToGain (outputDb);
    // One-pole smoothing with an 18 ms time constant; at 48 kHz this is exp (-1 / 864), about
    // 0.99884 per sample.
    const auto smoothing = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.018)));

    bool expected = true;
    // Taking and clearing the flag in one atomic step means a request stored after this check is
    // not lost; it waits for the next call.
    if (meterResetRequested.compare_exchange_strong (expected, false))
    {
        maxPeakHold = 0.0f;
        readings.maxPeakDb.exchange (-100.0f);
        resetLoudnessMeters();
    }

    std::array<double, 2> energy {};
    std::array<float, 2> peak {};
    float overallPeak = 0.0f;
    double totalEnergy = 0.0, lr = 0.0, mid = 0.0, side = 0.0;
    float* channels[2] { left, right };
    const float* shelfRaw = shelfCoefficients->getRawCoefficients();
    const float* highPassRaw = highPassCoefficients->getRawCoefficients();

    for (int i = 0; i < n; ++i)
    {
        // Only the gain path moves outputGain; in bypass it stays where it was.
        if constexpr (applyGain)
            outputGain = go + (outputGain - go) * smoothing;

        float out[2];
        double weighted = 0.0;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            float y;

            if constexpr (applyGain)
            {
                // Gain comes before the guard, so the meters see the same sanitised, ±8-limited
                // sample that is written back.
                y = sanitiseAndClamp8 (outputGain * channels[ch][i]);
                channels[ch][i] = y;
            }
            else
            {
                y = channels[ch][i];
            }

            const double y2 = static_cast<double> (y) * y;
            energy[ch] += y2;
            totalEnergy += y2;
            peak[ch] = std::max (peak[ch], std::abs (y));
            overallPeak = std::max (overallPeak, std::abs (y));

            // Shelf then high-pass, each with its own per-channel state; the squared results of
            // both channels add into one energy per sample for the meter.
            const float k = highPass[ch].process (highPassRaw, shelf[ch].process (shelfRaw, y));
            weighted += static_cast<double> (k) * k;
            out[ch] = y;
        }

        loudness.addLoudnessSample (weighted);

        const double l = out[0], r = out[1];
        lr += l * r;
        // (l + r) / 2 and (l - r) / 2 squared; the 0.25 is the halving before squaring.
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
    }

    // The displayed peaks are capped at 1, but maxPeakHold below uses the uncapped peak, so its dB
    // reading can pass 0.
    readings.inputPeak.exchange (std::min (inputPeak, 1.0f));
    readings.outputPeak.exchange (std::min (overallPeak, 1.0f));
    readings.inputPeakLeft.exchange (std::min (inputPeakPerChannel[0], 1.0f));
    readings.inputPeakRight.exchange (std::min (inputPeakPerChannel[1], 1.0f));
    readings.outputPeakLeft.exchange (std::min (peak[0], 1.0f));
    readings.outputPeakRight.exchange (std::min (peak[1], 1.0f));

    // A 400 ms time constant applied once per call.
    const double m = std::exp (-n / (sampleRate * 0.4));
    // D counts the samples of both channels; the max (1, ...) guards n = 0, where m is also 1 and
    // every follower stays put.
    const double D = std::max (1, n * 2);
    const double perChannel = std::max (1, n);
    // Target plus the remaining distance times m; for n = 480 at 48 kHz, m = exp (-0.025), about
    // 0.975.
    const auto follow = [m] (double& meanSquare, double target) { meanSquare = target + (meanSquare - target) * m; };

    follow (inputMeanSquare, inputEnergy / D);
    follow (outputMeanSquare, totalEnergy / D);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        follow (inputMeanSquarePerChannel[ch], inputEnergyPerChannel[ch] / perChannel);
        follow (outputMeanSquarePerChannel[ch], energy[ch] / perChannel);
    }

    const float outputRms = clampedLevel (outputMeanSquare);
    readings.inputRms.exchange (clampedLevel (inputMeanSquare));
    readings.outputRms.exchange (outputRms);
    readings.inputRmsLeft.exchange (clampedLevel (inputMeanSquarePerChannel[0]));
    readings.inputRmsRight.exchange (clampedLevel (inputMeanSquarePerChannel[1]));
    readings.outputRmsLeft.exchange (clampedLevel (outputMeanSquarePerChannel[0]));
    readings.outputRmsRight.exchange (clampedLevel (outputMeanSquarePerChannel[1]));

    maxPeakHold = std::max (maxPeakHold, overallPeak);
    const double maxPeakDb = gainToDbFloored (maxPeakHold);
    const double outputRmsDb = gainToDbFloored (outputRms);
    readings.maxPeakDb.exchange (static_cast<float> (maxPeakDb));
    readings.outputRmsDb.exchange (static_cast<float> (outputRmsDb));
    // Headroom is the negated held peak in dB; a hold of 0.5 (about -6.02 dB) reads 6.02. Crest is
    // the held peak minus the RMS in dB, both clamped to 0..60.
    readings.headroomDb.exchange (static_cast<float> (std::clamp (-maxPeakDb, 0.0, 60.0)));
    readings.crestDb.exchange (static_cast<float> (std::clamp (maxPeakDb - outputRmsDb, 0.0, 60.0)));

    follow (correlationLeft, energy[0] / perChannel);
    follow (correlationRight, energy[1] / perChannel);
    follow (correlationProduct, lr / perChannel);
    // Identical channels give +1 and inverted ones -1; silence gives 0, since the denominator is
    // floored at 1e-18.
    const double correlation = correlationProduct / std::sqrt (std::max (correlationLeft * correlationRight, 1e-18));
    readings.correlation.exchange (static_cast<float> (std::clamp (correlation, -1.0, 1.0)));

    // Width and balance come from this call's raw sums alone, not from the smoothed followers.
    readings.widthDb.exchange (static_cast<float> (std::clamp (energyRatioDb (side, mid), -60.0, 24.0)));
    readings.balanceDb.exchange (static_cast<float> (std::clamp (energyRatioDb (energy[0], energy[1]), -24.0, 24.0)));

    readings.momentaryLufs.exchange (loudness.getMomentaryLufs());
    readings.shortTermLufs.exchange (loudness.getShortTermLufs());

    // The histogram is scanned only when a new block has entered it, not on every call.
    if (loudness.consumeHistogramChanged())
        readings.integratedLufs.exchange (loudness.computeIntegratedLoudness());

    // The energy after gain over both channels; the bypass path discards it.
    return totalEnergy;
}
} // namespace velmor::bus
