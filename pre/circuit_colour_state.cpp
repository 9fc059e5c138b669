/*
 * Checks a channel's colour state for non-finite values, and derives the colour kernel's one-pole
 * coefficients as exp(-1 / (rate x time constant)) or exp(-2π f / rate).
 */
#include "velmor/pre/circuit_colour_state.h"

#include <cmath>

namespace velmor::pre
{
bool CircuitColourState::isFinite() const noexcept
{
    // A sum is non-finite as soon as one term is (or two overflow together,
    // which is just as unusable).
    const float sum = envelope + peak + envelopeSmooth + lowpass6ms + lowpass28a + lowpass28b + lowpass1800 + lowEnvelope
                    + highEnvelope + trEnvelope + trPeak + trLowpass180a + trLowpass180b + dcPrevIn + dcPrevOut;
    return std::isfinite (sum);
}

ColourCoefficients makeColourCoefficients (double oversampledRate, double sampleRate) noexcept
{
    const auto r = static_cast<float> (oversampledRate);
    const auto s = static_cast<float> (sampleRate);

    ColourCoefficients c;
    c.attack = std::exp (-1.0f / (r * 0.0015f));
    c.release = std::exp (-1.0f / (r * 0.18f));
    c.peakDecay = std::exp (-1.0f / (r * 0.08f));
    c.envelopeSmoothing = std::exp (-1.0f / (r * 0.18f));
    c.lowpass6ms = std::exp (-1.0f / (r * 0.0065f));
    // These constants are 2π times 28, 1800, 180 and 7 Hz. At r = 48000, lowpass28 =
    // exp(-0.003665) ≈ 0.99634.
    c.lowpass28 = std::exp (-175.9292f / r);
    c.lowpass1800 = std::exp (-11309.733f / r);
    c.lowpass180 = std::exp (-1130.9734f / r);
    c.attack10ms = std::exp (-1.0f / (r * 0.01f));
    c.dcBlock = std::exp (-43.9823f / r);
    // This is the only coefficient taken from the host rate; every other one uses the oversampled
    // rate.
    c.neuralDcBlock = std::exp (-43.9823f / s);
    return c;
}
} // namespace velmor::pre
