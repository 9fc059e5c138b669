#pragma once

// The strip's colour path: the circuit's equaliser at the host rate, then
// its oversampled colour kernel (with the harmonic component the neural
// blend may add), delayed by the model's latency so it meets the neural path.

#include "velmor/pre/circuit_colour_state.h"
#include "velmor/pre/circuit_equaliser.h"
#include "velmor/pre/stereo_half_band_oversampler.h"

#include "velmor/common/circuits.h"
#include "velmor/common/linear_block_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::pre
{
struct ColourControls
{
    Circuit circuit = Circuit::api512;
    float hA = 0.15f;
    float drive = 0.0f;
    float texture = 100.0f;
    bool captureHarmonics = false; // keep the kernel's harmonic component for the blend
};

class ColourPathStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    // After the models are loaded: the colour path waits for the model.
    void alignToModel (float modelLatency);

    void reset() noexcept;

    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ColourControls& controls) noexcept;

    // The harmonic component of the last block, aligned like the colour path.
    const juce::AudioBuffer<float>& getHarmonics() const noexcept { return harmonicBuffer; }

    float getOversamplerLatency() const noexcept { return colourOversampler.getLatencyInSamples(); }
    int getOversamplingFactor() const noexcept { return static_cast<int> (colourOversampler.getOversamplingFactor()); }
    const ColourCoefficients& getCoefficients() const noexcept { return coefficients; }

private:
    using LinearDelay = velmor::LinearBlockDelay;
    static constexpr int maximumLatency = 2048;

    juce::dsp::ProcessSpec preparedSpec { 48000.0, 1, 1 };
    CircuitEqualiser equaliser;
    StereoHalfBandOversampler colourOversampler, harmonicOversampler;
    juce::dsp::AudioBlock<float> harmonicCapture;
    juce::AudioBuffer<float> harmonicBuffer;
    ColourCoefficients coefficients;
    std::array<CircuitColourState, 2> states {};
    LinearDelay modelLatencyDelay { maximumLatency };
    LinearDelay harmonicLatencyDelay { maximumLatency };
    bool capturing = false;

    // On silence the kernel puts out a tiny constant (its idle output, of the
    // order of -150 dBFS) and a constant harmonic component. From the first
    // block after preparation or a reset, its DC blocker holds the idle
    // output as if it had always come through, and the idle harmonic is
    // taken off the capture: silence comes out as exact silence, and a
    // programme plays the same however much silence came before it.
    void takeIdleOutput (const ColourControls& controls, int channels, const float params[3]) noexcept;
    static constexpr int idleFrames = 8;
    bool idleTaken = false;
    std::array<float, 2> idleHarmonic {};
    std::array<std::array<float, idleFrames>, 2> idleOutput {}, idleCapture {};
};
} // namespace velmor::pre
