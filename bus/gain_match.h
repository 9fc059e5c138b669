#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace velmor::bus
{
// Gain match: while armed, compares the energy of the latency-aligned dry
// input with the energy after the output gain, over at least 0.65 s of
// programme above about -55 dBFS, and proposes the "output" value that
// matches them (clamped to the -12..12 dB range of "output"). Gives up
// without a result after 4 s.
class BusGainMatch
{
public:
    // Message thread: durations for the rate; everything cleared.
    void prepare (double sampleRate);

    // Audio thread, at the start of a block: honours a reset request raised
    // by a state load (arming, accumulators and both flags cleared).
    void consumeResetRequest() noexcept;
    void requestReset() noexcept { resetRequested.store (true); }

    // "gainmatch" switch value: above 0.5 starts a measurement when it was not
    // armed before; 0.5 or below stops measuring.
    void updateArming (float gainMatchSwitch) noexcept;

    // One sub-block: dry = delayedDry at offset (numSamples, first two
    // channels), outputEnergy = what the output stage returned, outputDb = the
    // current "output" value.
    void measure (const juce::AudioBuffer<float>& delayedDry, int offset, int numSamples,
                  double outputEnergy, float outputDb) noexcept;

    bool isArmed() const noexcept { return armed; }
    bool isMeasuring() const noexcept { return measuring; }

    // Read by the processor's timer.
    float getResult() const noexcept { return result.load(); }
    bool consumeResultReady() noexcept { return resultReady.exchange (false); }
    bool consumeFinished() noexcept { return finished.exchange (false); }
    int getCount() const noexcept { return count.load(); }
    bool hasSucceeded() const noexcept { return succeeded.load(); }

    std::int64_t getNeededSamples() const noexcept { return needSamples; }
    std::int64_t getLimitSamples() const noexcept { return limitSamples; }

    // Mean square per channel below which a sub-block is not counted (-55 dBFS).
    static constexpr double gateMeanSquare = 3.162277660168379e-6;

private:
    void clearAccumulators() noexcept;

    bool armed = false, measuring = false;
    double dryEnergy = 0.0, wetEnergy = 0.0;
    std::int64_t countedSamples = 0, totalSamples = 0;
    std::int64_t needSamples = 1, limitSamples = 1;

    std::atomic<float> result { 0.0f };
    std::atomic<bool> resultReady { false }, finished { false };
    std::atomic<int> count { 0 };
    std::atomic<bool> succeeded { false };
    std::atomic<bool> resetRequested { false };
};
} // namespace velmor::bus
