#pragma once

namespace velmor::pre
{
// Per-channel state of the colour kernels and of the DC blocker after them.
struct CircuitColourState
{
    float envelope = 0.0f;       // |x| follower, 1.5 ms attack, 180 ms release
    float peak = 0.0f;           // decaying peak of |x|, 80 ms
    float envelopeSmooth = 0.0f; // envelope smoothed with 180 ms
    float lowpass6ms = 0.0f;
    float lowpass28a = 0.0f;
    float lowpass28b = 0.0f;
    float lowpass1800 = 0.0f;
    float lowEnvelope = 0.0f;  // follower of |lowpass28a|
    float highEnvelope = 0.0f; // follower of |lowpass1800|
    float trEnvelope = 0.0f;
    float trPeak = 0.0f;
    float trLowpass180a = 0.0f;
    float trLowpass180b = 0.0f;
    float dcPrevIn = 0.0f;
    float dcPrevOut = 0.0f;

    bool isFinite() const noexcept;
};

// The kernels' one-pole coefficients: y = c y + (1 - c) x. Computed in single
// precision from the oversampled rate; neuralDcBlock from the host rate.
struct ColourCoefficients
{
    float attack = 0.0f;
    float release = 0.0f;
    float peakDecay = 0.0f;
    float envelopeSmoothing = 0.0f;
    float lowpass6ms = 0.0f;
    float lowpass28 = 0.0f;
    float lowpass1800 = 0.0f;
    float lowpass180 = 0.0f;
    float attack10ms = 0.0f;
    float dcBlock = 0.0f;
    float neuralDcBlock = 0.0f;
};

ColourCoefficients makeColourCoefficients (double oversampledRate, double sampleRate) noexcept;
} // namespace velmor::pre
