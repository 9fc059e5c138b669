#pragma once

#include "velmor/bus/biquad_state.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::bus
{
// The sweet equaliser at the end of the mix-bus chain: a low shelf at 76 Hz,
// a dip at 620 Hz and a high shelf at 6.8 kHz (+2.8, -0.5 and +2.1 dB at 100 %,
// with a -0.18 dB trim), scaled by "sweetamount" and faded in and out by
// "sweet" over 60 ms. Both channels share one set of coefficients, so an
// amount change redesigns them at once without resetting filter state.
class SweetEqualiser
{
public:
    // Message thread: identity coefficients, states cleared, smoothers at the
    // given values without a ramp, filters designed for amount.
    void prepare (const juce::dsp::ProcessSpec& spec, float amount, bool on);

    // amount: "sweetamount" x 0.01; on: "sweet" on and "sweetamount" above 0.
    void setTargets (float amount, bool on) noexcept;

    // One stereo sub-block in place. Redesigns at most once per 32 samples,
    // and only while the amount moves.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Audio thread: filter states cleared (coefficients kept).
    void reset() noexcept;

private:
    void updateSweetFilters (float amount) noexcept;

    double sampleRate = 48000.0;
    juce::SmoothedValue<float> sweetAmountSmoothed, sweetOnSmoothed;
    float lastSweetAmount = -1.0f;
    float sweetTrim = 1.0f;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    Coefficients::Ptr lowShelf { new Coefficients (1.0f, 0.0f, 1.0f, 0.0f) };
    Coefficients::Ptr peak { new Coefficients (1.0f, 0.0f, 1.0f, 0.0f) };
    Coefficients::Ptr highShelf { new Coefficients (1.0f, 0.0f, 1.0f, 0.0f) };
    std::array<BiquadState, 2> lowShelfStates, peakStates, highShelfStates;
};
} // namespace velmor::bus
