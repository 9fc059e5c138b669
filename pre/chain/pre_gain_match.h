#pragma once

// The channel strip's gain match and its two peak meters. The audio thread
// owns the measurement; everything other threads read is an atomic.
//
// A measurement runs while "levelmatch" is on: it sums the energy of the
// untouched input and of the final output over blocks whose input passes the
// gate (mean square above -55 dBFS). After 0.65 s of counted signal it
// produces the output level that makes the strip as loud as its input; after
// 4 s in all it gives up. Either way it finishes with a clear outcome.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace velmor::pre
{
enum class GainMatchOutcome : int
{
    none = 0,          // no measurement has finished yet
    matched = 1,       // a result is in gainMatchResultDb
    noSignal = 2,      // the input never passed the gate for long enough
    silentOutput = 3,  // the output carried no energy
    outOfRange = 4,    // the level needed lies outside the output range
    notProcessing = 5  // the strip was bypassed or in ORIGINAL for most of it
};

class PreGainMatch
{
public:
    static constexpr float minimumResultDb = -24.0f;
    static constexpr float maximumResultDb = 12.0f;

    // Preparation: measurement, flags and meters cleared.
    void prepare (double sampleRate) noexcept;

    // Any thread: the next block clears the measurement and drops a pending
    // result (a state load asks for this).
    void requestReset() noexcept { resetRequested.store (true); }

    // Audio thread, at the start of a block: honours a reset request.
    void applyResetRequest() noexcept;

    // Audio thread, once per chain run before the chain: starts a measurement
    // on the switch's rising edge, stops it when the switch goes off.
    void arm (bool levelMatch) noexcept;

    // Audio thread, at the end of a chain run: sanitises the output in place,
    // measures and updates both meters. dry holds the untouched input.
    void measure (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& dry, int channels,
                  float outputDb, float inputPeakOfBlock) noexcept;

    // Audio thread, for a block in which the chain is not heard (fully dry):
    // the meters show the input and the delayed dry output, and a measurement
    // keeps time toward its limit so it fails instead of waiting for ever.
    void measureWhileDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& delayedDry,
                          int numSamples, bool levelMatch) noexcept;

    // Results (any thread).
    std::atomic<bool> resetRequested { false };
    std::atomic<float> resultDb { 0.0f };
    std::atomic<bool> success { false };   // consumed by the processor's timer
    std::atomic<bool> done { false };      // consumed by the processor's timer
    std::atomic<int> count { 0 };          // finished measurements
    std::atomic<bool> succeeded { false }; // the last finished measurement matched
    std::atomic<int> outcome { 0 };        // GainMatchOutcome of the last one
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    bool isMeasuring() const noexcept { return measuring; }

private:
    void clearMeasurement() noexcept;
    void finishIfDue (float outputDb) noexcept;
    void finish (GainMatchOutcome result, float level) noexcept;
    static void decayPeak (std::atomic<float>& meter, float peak) noexcept;

    bool armed = false;
    bool measuring = false;
    double dryEnergy = 0.0, wetEnergy = 0.0;
    std::int64_t countedSamples = 0, totalSamples = 0, drySamples = 0;
    std::int64_t successSamples = 1, timeoutSamples = 1;
};
} // namespace velmor::pre
