/*
 * Finds the output level, in dB, at which the processed strip matches the dry input's loudness,
 * and keeps two decaying peak meters. arm starts a measurement when level match turns on. measure,
 * or measureWhileDry while the strip is dry, adds up dry and wet energy. finishIfDue decides once
 * enough signal has been counted or time has run out, and finish publishes the outcome through
 * atomics for other threads. A reset is requested through an atomic flag and applied on the audio
 * thread by applyResetRequest.
 */
#include "pre/chain/pre_gain_match.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void PreGainMatch::prepare (double sampleRate) noexcept
{
    // A non-finite rate falls back to 48000 Hz.
    const double rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 768000.0) : 48000.0;
    // Success needs 0.65 s of counted signal, and a measurement gives up after 4 s; at 48000 Hz
    // these are 31200 and 192000 samples.
    successSamples = static_cast<std::int64_t> (std::round (0.65 * rate));
    timeoutSamples = static_cast<std::int64_t> (std::round (4.0 * rate));
    armed = false;
    clearMeasurement();
    success.exchange (false);
    done.exchange (false);
    inputPeak.exchange (0.0f);
    outputPeak.exchange (0.0f);
}

void PreGainMatch::clearMeasurement() noexcept
{
    measuring = false;
    drySamples = 0;
    dryEnergy = wetEnergy = 0.0;
    countedSamples = totalSamples = 0;
}

void PreGainMatch::applyResetRequest() noexcept
{
    // The exchange clears the flag, so each request resets at most once.
    if (! resetRequested.exchange (false))
        return;
    armed = false;
    clearMeasurement();
    success.exchange (false);
    done.exchange (false);
}

void PreGainMatch::arm (bool levelMatch) noexcept
{
    // A measurement restarts only when level match turns on from off. Staying on keeps
    // accumulating, and turning it off stops without clearing the totals.
    if (levelMatch && ! armed)
    {
        clearMeasurement();
        measuring = true;
    }
    else if (! levelMatch)
    {
        measuring = false;
    }
    armed = levelMatch;
}

void PreGainMatch::decayPeak (std::atomic<float>& meter, float peak) noexcept
{
    const float previous = meter.load();
    // Each call scales the meter by 0.88 unless the new peak is higher: a held 1.0 falls to 0.88,
    // then 0.7744, in silence. Non-finite values count as 0.
    const float decayed = std::isfinite (previous) ? previous * 0.88f : 0.0f;
    meter.exchange (std::max (decayed, std::isfinite (peak) ? peak : 0.0f));
}

void PreGainMatch::measure (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& dry, int channels,
                            float outputDb, float inputPeakOfBlock) noexcept
{
    const int n = output.getNumSamples();
    channels = std::min ({ channels, output.getNumChannels(), 2 });
    const int dryChannels = std::min (channels, dry.getNumChannels());
    const int dryLength = std::min (n, dry.getNumSamples());

    float blockOut = 0.0f;
    double dryBlock = 0.0, wetBlock = 0.0;

    for (int c = 0; c < channels; ++c)
    {
        float* y = output.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            // Non-finite output samples are zeroed in place before they are metered.
            if (! std::isfinite (y[i]))
                y[i] = 0.0f;
            blockOut = std::max (blockOut, std::abs (y[i]));
            wetBlock += static_cast<double> (y[i]) * static_cast<double> (y[i]);
        }
        if (measuring && c < dryChannels)
        {
            const float* d = dry.getReadPointer (c);
            for (int i = 0; i < dryLength; ++i)
                dryBlock += static_cast<double> (d[i]) * static_cast<double> (d[i]);
        }
    }

    if (measuring && n > 0)
    {
        totalSamples += n;
        // Only blocks whose dry energy exceeds 3.162e-6 per sample and channel count toward
        // success; quieter blocks count only toward the timeout. For 512 samples in stereo the bar
        // is about 0.00324.
        if (dryBlock > static_cast<double> (n) * channels * 3.162277660168379e-06)
        {
            dryEnergy += dryBlock;
            wetEnergy += wetBlock;
            countedSamples += n;
        }
        finishIfDue (outputDb);
    }

    decayPeak (inputPeak, inputPeakOfBlock);
    decayPeak (outputPeak, blockOut);
}

void PreGainMatch::measureWhileDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& delayedDry,
                                    int numSamples, bool levelMatch) noexcept
{
    const auto peakOf = [numSamples] (const juce::AudioBuffer<float>& buffer, int channels)
    {
        if (buffer.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        const int n = std::min (numSamples, buffer.getNumSamples());
        for (int c = 0; c < channels; ++c)
        {
            const float* data = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                if (std::isfinite (data[i]))
                    peak = std::max (peak, std::abs (data[i]));
        }
        return peak;
    };

    const int channels = std::min (input.getNumChannels(), delayedDry.getNumChannels());
    decayPeak (inputPeak, peakOf (input, input.getNumChannels()));
    decayPeak (outputPeak, peakOf (delayedDry, channels));

    // The chain is not heard, so nothing can be measured; the measurement
    // still runs out of time rather than waiting for the strip to return.
    arm (levelMatch);
    // Dry time is counted separately so a timeout can report notProcessing rather than noSignal.
    if (measuring && numSamples > 0)
    {
        totalSamples += numSamples;
        drySamples += numSamples;
        finishIfDue (0.0f);
    }
}

void PreGainMatch::finishIfDue (float outputDb) noexcept
{
    const bool enough = countedSamples >= successSamples;
    const bool timedOut = totalSamples >= timeoutSamples;
    if (! enough && ! timedOut)
        return;

    if (! enough)
    {
        // Timed out without enough signal: notProcessing if more than half the time was dry
        // (100000 of 192000 samples, for example), otherwise noSignal.
        finish (drySamples * 2 > totalSamples ? GainMatchOutcome::notProcessing : GainMatchOutcome::noSignal, 0.0f);
        return;
    }
    // The negated comparisons also treat NaN energies as silent.
    if (! (dryEnergy > 1.0e-12) || ! (wetEnergy > 1.0e-12))
    {
        finish (dryEnergy > 1.0e-12 ? GainMatchOutcome::silentOutput : GainMatchOutcome::noSignal, 0.0f);
        return;
    }

    // The dB offset that equalises energy, added to the current output setting. Dry energy four
    // times the wet gives about +6.02 dB, and with an output of -2 dB the result is about 4.02 dB.
    const double level = 10.0 * std::log10 (dryEnergy / wetEnergy) + static_cast<double> (outputDb);
    // A level the output control cannot reach is not a match: clamping it
    // would leave the strip audibly louder or quieter while claiming success.
    if (! std::isfinite (level) || level < minimumResultDb || level > maximumResultDb)
    {
        finish (GainMatchOutcome::outOfRange, 0.0f);
        return;
    }
    finish (GainMatchOutcome::matched, static_cast<float> (level));
}

void PreGainMatch::finish (GainMatchOutcome result, float level) noexcept
{
    const bool matched = result == GainMatchOutcome::matched;
    // count rises on every finish so readers can tell a new result from an old one, and resultDb
    // changes only on a match.
    succeeded.exchange (matched);
    outcome.exchange (static_cast<int> (result));
    count.fetch_add (1);
    if (matched)
        resultDb.exchange (level);
    success.exchange (matched);
    done.exchange (true);
    // armed stays true, so a new measurement needs level match switched off and on again.
    measuring = false;
    drySamples = 0;
}
} // namespace velmor::pre
