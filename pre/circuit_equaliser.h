#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::pre
{
// The circuits' tonal balance: up to two fixed shelves per circuit kind, run at
// the host rate in double precision before the oversampled colour kernel.
class CircuitEqualiser
{
public:
    static constexpr int numKinds = 8;
    static constexpr int stagesPerKind = 4;

    // Designs the 8 x 4 coefficient sets for a rate and zeroes the filters.
    // Shelf corners are kept below Nyquist (at most 0.45 x rate), so low host
    // rates get a stable shelf at the top of their band instead of a design
    // that blows up.
    void designCircuitEqualisers (double sampleRate);

    // Puts kind's coefficient sets (kind clamped to 0..7) on both channels.
    void selectCircuitEqualiser (int kind);

    // Filters the first `channels` channels (at most 2) of the buffer in place
    // with kind's stages; selects the kind first when it changed.
    void processCircuitEqualiser (juce::AudioBuffer<float>& view, int channels, int kind) noexcept;

    // Zeroes every filter's state (the chain forgets its history); keeps the
    // designed bank and the selection.
    void reset() noexcept;

    int getSelectedKind() const noexcept { return selectedKind; }
    int getStagesInUse() const noexcept { return stagesInUse; }
    const juce::dsp::IIR::Coefficients<double>& getCoefficients (int kind, int stage) const;

    // The corner a shelf designed at `frequency` gets at `sampleRate`.
    static double limitShelfFrequency (double frequency, double sampleRate) noexcept;

private:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Filter = juce::dsp::IIR::Filter<double>;

    static int stagesForKind (int kind) noexcept;

    std::array<std::array<Coefficients::Ptr, stagesPerKind>, numKinds> bank;
    std::array<std::array<Filter, stagesPerKind>, 2> filters;
    int selectedKind = -1;
    int stagesInUse = 0;
};
} // namespace velmor::pre
