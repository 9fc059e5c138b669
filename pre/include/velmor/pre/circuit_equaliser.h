#pragma once

#include <juce_dsp/juce_dsp.h>

#include "velmor/common/circuits.h"
#include "velmor/pre/stereo_biquad_cascade.h"

#include <array>
#include <optional>

namespace velmor::pre
{
// The circuits' tonal balance: the equaliser stages of each circuit's row, run
// at the host rate in double precision before the oversampled colour kernel.
class CircuitEqualiser
{
public:
    static constexpr int stagesPerCircuit = 4;

    // Designs the 8 x 4 coefficient sets for a rate and zeroes the filters.
    // Shelf corners are kept below Nyquist (at most 0.45 x rate), so low host
    // rates get a stable shelf at the top of their band instead of a design
    // that blows up.
    void designCircuitEqualisers (double sampleRate);

    // Puts the circuit's coefficient sets on both channels; the filters keep
    // their state, so a circuit change continues from the signal's history.
    void selectCircuitEqualiser (Circuit circuit);

    // Filters the first `channels` channels (at most 2) of the buffer in place
    // with the circuit's stages; selects the circuit first when it changed.
    // An output sample that is not finite is written as 0 and zeroes that
    // channel's filters.
    void processCircuitEqualiser (juce::AudioBuffer<float>& view, int channels, Circuit circuit) noexcept;

    // Zeroes every filter's state (the chain forgets its history); keeps the
    // designed bank and the selection.
    void reset() noexcept;

    std::optional<Circuit> getSelectedCircuit() const noexcept { return selected; }
    int getStagesInUse() const noexcept { return stagesInUse; }
    const juce::dsp::IIR::Coefficients<double>& getCoefficients (Circuit circuit, int stage) const;

    // The corner a shelf designed at `frequency` gets at `sampleRate`.
    static double limitShelfFrequency (double frequency, double sampleRate) noexcept;

private:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Sections = std::array<StereoBiquadCascade::Section, StereoBiquadCascade::maxSections>;
    static_assert (stagesPerCircuit == StereoBiquadCascade::maxSections);

    std::array<std::array<Coefficients::Ptr, stagesPerCircuit>, numCircuits> bank;
    std::array<Sections, numCircuits> sectionBank {};
    StereoBiquadCascade cascade;
    std::optional<Circuit> selected;
    int stagesInUse = 0;
};
} // namespace velmor::pre
