#pragma once

// The gain match both plug-ins run, and the two peak meters the channel strip
// shows beside it. The audio thread owns the measurement; everything other
// threads read is an atomic.
//
// A measurement runs while the plug-in's gain-match switch is on: it sums the
// energy of the dry input and of the final output over pieces whose input
// passes the gate (mean square above -55 dBFS per channel). After 0.65 s of
// counted signal it produces the output level that makes the plug-in as loud
// as its input; after 4 s in all (counted or not, processing or fully dry)
// it gives up. A level beyond the output control's range is applied at the
// end of the range and reported as limited, so the lamp can say the match
// could not be reached. Every measurement finishes with a clear outcome.

#include "velmor/common/sample_rate.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace velmor
{
enum class GainMatchOutcome : int
{
    none = 0,         // no measurement has finished yet
    matched = 1,      // a result is in resultDb
    noSignal = 2,     // the input never passed the gate for long enough
    silentOutput = 3, // the output carried no energy
    limited = 4,      // the level needed lies beyond the output range: resultDb holds the range's end
    notProcessing = 5 // bypassed or in ORIGINAL for most of the measurement
};

class GainMatch
{
public:
    // Mean square per channel below which a piece is not counted (-55 dBFS).
    static constexpr double gateMeanSquare = 3.162277660168379e-6;

    // Preparation: durations for the rate, the output control's range in dB;
    // measurement, flags and meters cleared.
    void prepare (const juce::dsp::ProcessSpec& spec, float lowestOutputDb, float highestOutputDb) noexcept
    {
        const double rate = clampSampleRate (spec.sampleRate);
        // Durations round half away from zero.
        successSamples = std::llround (0.65 * rate);
        timeoutSamples = std::llround (4.0 * rate);
        lowestDb = lowestOutputDb;
        highestDb = highestOutputDb;
        armed = false;
        clearMeasurement();
        resetRequested.store (false);
        success.exchange (false);
        done.exchange (false);
        inputPeak.exchange (0.0f);
        outputPeak.exchange (0.0f);
    }

    // Any thread: the next block clears the measurement and drops a pending
    // result (a state load asks for this).
    void requestReset() noexcept { resetRequested.store (true); }

    // Audio thread, at the start of a block: honours a reset request.
    void applyResetRequest() noexcept
    {
        if (! resetRequested.exchange (false))
            return;
        armed = false;
        clearMeasurement();
        success.exchange (false);
        done.exchange (false);
    }

    // Audio thread, before each measured piece: starts a measurement on the
    // switch's rising edge, stops it when the switch goes off.
    void arm (bool on) noexcept
    {
        if (on && ! armed)
        {
            clearMeasurement();
            measuring = true;
        }
        else if (! on)
        {
            measuring = false;
        }
        armed = on;
    }

    // Audio thread: one processed piece of n samples. dryEnergy is the summed
    // squares of the dry input over its channels, outputEnergy those of the
    // final output, outputDb the output control's current value.
    void measureEnergies (double dryEnergy, double outputEnergy, int n, int channels, float outputDb) noexcept
    {
        if (! measuring || n <= 0)
            return;
        totalSamples += n;
        if (dryEnergy > static_cast<double> (n) * std::max (1, channels) * gateMeanSquare)
        {
            dryEnergySum += dryEnergy;
            wetEnergySum += outputEnergy;
            countedSamples += n;
        }
        finishIfDue (outputDb);
    }

    // Audio thread: the same with the dry input read from a buffer (the first
    // `channels` channels, n samples from dryOffset).
    void measureAgainst (const juce::AudioBuffer<float>& dry, int dryOffset, int n, int channels, double outputEnergy,
                         float outputDb) noexcept
    {
        if (measuring)
            measureEnergies (energyOf (dry, dryOffset, n, channels), outputEnergy, n, channels, outputDb);
    }

    // Audio thread, the channel strip at the end of a chain run: sanitises the
    // output in place (a non-finite sample becomes 0), measures against the
    // untouched input and updates both peak meters.
    void measureOutput (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& dry, int channels, float outputDb,
                        float inputPeakOfBlock) noexcept
    {
        const int n = output.getNumSamples();
        channels = std::min ({ channels, output.getNumChannels(), 2 });

        float blockOut = 0.0f;
        double outputEnergy = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            float* y = output.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (y[i]))
                    y[i] = 0.0f;
                blockOut = std::max (blockOut, std::abs (y[i]));
                outputEnergy += static_cast<double> (y[i]) * static_cast<double> (y[i]);
            }
        }

        measureAgainst (dry, 0, n, channels, outputEnergy, outputDb);
        decayPeak (inputPeak, inputPeakOfBlock);
        decayPeak (outputPeak, blockOut);
    }

    // Audio thread, for a piece in which the chain is not heard (fully dry):
    // nothing can be measured, but the measurement keeps time toward its
    // limit, so it ends instead of waiting for the plug-in to process again.
    void keepTimeWhileDry (int n, bool on) noexcept
    {
        arm (on);
        if (! measuring || n <= 0)
            return;
        totalSamples += n;
        drySamples += n;
        finishIfDue (0.0f);
    }

    // The channel strip while fully dry: its meters show the input and the
    // delayed dry output, and the measurement keeps time.
    void measureWhileDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& delayedDry, int n,
                          bool on) noexcept
    {
        const int channels = std::min (input.getNumChannels(), delayedDry.getNumChannels());
        decayPeak (inputPeak, peakOf (input, input.getNumChannels(), n));
        decayPeak (outputPeak, peakOf (delayedDry, channels, n));
        keepTimeWhileDry (n, on);
    }

    bool isArmed() const noexcept { return armed; }
    bool isMeasuring() const noexcept { return measuring; }
    std::int64_t getNeededSamples() const noexcept { return successSamples; }
    std::int64_t getLimitSamples() const noexcept { return timeoutSamples; }

    // The processors' timers: a finished measurement, its result applied
    // once (success and done consumed by exchange).
    std::atomic<bool> resetRequested { false };
    std::atomic<float> resultDb { 0.0f };
    std::atomic<bool> success { false };   // resultDb is to be applied
    std::atomic<bool> done { false };      // a measurement finished

    // The editors' lamps.
    std::atomic<int> count { 0 };          // finished measurements since construction
    std::atomic<bool> succeeded { false }; // the last one gave a level (matched or limited)
    std::atomic<int> outcome { 0 };        // GainMatchOutcome of the last one

    // The channel strip's peak meters (linear, decaying by 0.88 per chain run).
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    bool lastWasLimited() const noexcept { return outcome.load() == static_cast<int> (GainMatchOutcome::limited); }

private:
    static double energyOf (const juce::AudioBuffer<float>& buffer, int offset, int n, int channels) noexcept
    {
        const int start = std::max (0, offset);
        const int end = std::min (start + n, buffer.getNumSamples());
        double sum = 0.0;
        for (int c = 0; c < std::min (channels, buffer.getNumChannels()); ++c)
        {
            const float* samples = buffer.getReadPointer (c);
            for (int i = start; i < end; ++i)
                sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);
        }
        return sum;
    }

    static float peakOf (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        if (buffer.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        const int length = std::min (n, buffer.getNumSamples());
        for (int c = 0; c < channels; ++c)
        {
            const float* data = buffer.getReadPointer (c);
            for (int i = 0; i < length; ++i)
                if (std::isfinite (data[i]))
                    peak = std::max (peak, std::abs (data[i]));
        }
        return peak;
    }

    static void decayPeak (std::atomic<float>& meter, float peak) noexcept
    {
        const float previous = meter.load();
        const float decayed = std::isfinite (previous) ? previous * 0.88f : 0.0f;
        meter.exchange (std::max (decayed, std::isfinite (peak) ? peak : 0.0f));
    }

    void clearMeasurement() noexcept
    {
        measuring = false;
        dryEnergySum = wetEnergySum = 0.0;
        countedSamples = totalSamples = drySamples = 0;
    }

    void finishIfDue (float outputDb) noexcept
    {
        const bool enough = countedSamples >= successSamples;
        if (! enough && totalSamples < timeoutSamples)
            return;

        if (! enough)
            return finish (drySamples * 2 > totalSamples ? GainMatchOutcome::notProcessing : GainMatchOutcome::noSignal);
        if (! (dryEnergySum > 1.0e-12) || ! (wetEnergySum > 1.0e-12))
            return finish (dryEnergySum > 1.0e-12 ? GainMatchOutcome::silentOutput : GainMatchOutcome::noSignal);

        const double level = 10.0 * std::log10 (dryEnergySum / wetEnergySum) + static_cast<double> (outputDb);
        if (! std::isfinite (level))
            return finish (GainMatchOutcome::silentOutput);

        // A level the output control cannot reach is applied at the range's
        // end: as close as the plug-in can get, and reported as limited.
        const bool within = level >= lowestDb && level <= highestDb;
        const auto applied = static_cast<float> (std::clamp (level, static_cast<double> (lowestDb), static_cast<double> (highestDb)));
        finish (within ? GainMatchOutcome::matched : GainMatchOutcome::limited, applied);
    }

    void finish (GainMatchOutcome result, float level = 0.0f) noexcept
    {
        const bool applied = result == GainMatchOutcome::matched || result == GainMatchOutcome::limited;
        succeeded.exchange (applied);
        outcome.exchange (static_cast<int> (result));
        count.fetch_add (1);
        if (applied)
            resultDb.exchange (level);
        success.exchange (applied);
        done.exchange (true);
        measuring = false;
        drySamples = 0;
    }

    bool armed = false;
    bool measuring = false;
    double dryEnergySum = 0.0, wetEnergySum = 0.0;
    std::int64_t countedSamples = 0, totalSamples = 0, drySamples = 0;
    std::int64_t successSamples = 1, timeoutSamples = 1;
    float lowestDb = -24.0f, highestDb = 12.0f;
};
} // namespace velmor
