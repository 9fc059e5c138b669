#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
// The mix bus's Pre Drive (0..24 dB): applied to the strip's input and taken
// back off its output exactly the chain's latency later, so it changes how
// hard the nonlinear stages are driven without changing the output level.
class PreDriveGain
{
public:
    static constexpr int maximumDelay = 8192;

    // latency: the chain's total latency Lt in samples (limited to 0..8192).
    void prepare (const juce::dsp::ProcessSpec& spec, double latency);

    // Sets the target for the next n samples; returns whether the stage runs
    // this block. A negative or non-finite value means unity, values above
    // 24 dB are limited to 24 dB.
    bool update (float preDriveDb, int n) noexcept;

    // Per sample i while active: the gain for this sample. Records 1/gain in
    // gainBuffer channel 0 and the 1/gain of Lt samples earlier in channel 1.
    float nextGain (int i) noexcept;

    bool isActive() const noexcept { return active; }
    float getCurrentGain() const noexcept { return gain.getCurrentValue(); }
    float getTargetGain() const noexcept { return gain.getTargetValue(); }
    int getTailLength() const noexcept { return tailLength; }

    // Channel 0: this sample's inverse gain; channel 1: the delayed inverse gain.
    const juce::AudioBuffer<float>& getGainBuffer() const noexcept { return gainBuffer; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gain { 1.0f };
    // Holds 1 - 1/gain, so its initial zeros read back as unity.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> inverseDelay { maximumDelay };
    juce::AudioBuffer<float> gainBuffer;
    int tailLength = 2;
    int tailRemaining = 0;
    bool active = false;
    bool ramping = false;
    float staticGain = 1.0f;
    float staticInverse = 1.0f;
};
} // namespace velmor::pre
