#pragma once

#include <array>

namespace velmor::pre
{
// A cascade of up to four second-order sections run on left and right side
// by side, in double precision between float input and output. Each section
// is the transposed direct form II with the same double operations in the
// same order as juce::dsp::IIR::Filter<double>::processSample, so a channel's
// output is bit-identical to running that channel through a chain of those
// filters one sample at a time.
class StereoBiquadCascade
{
public:
    static constexpr int maxSections = 4;

    // One section's coefficients normalised by a0, in the order JUCE's
    // second-order coefficient sets hold them.
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // New coefficients for every section; the sections keep their state, so
    // a change of filters mid-stream continues from the signal's history.
    void setSections (const std::array<Section, maxSections>& newSections) noexcept { sections = newSections; }

    // Zeroes every section's state on both channels.
    void reset() noexcept;

    // Filters `numSamples` samples of left (and right, when not null) in place
    // through the first `sectionsInUse` sections; sections beyond keep their
    // state untouched. An output that is not a finite float is written as 0
    // and zeroes all of that channel's sections: a non-finite or overflowing
    // input leaves non-finite states behind, and the channel starts again
    // from silence rather than latch. The other channel runs on undisturbed.
    void process (float* left, float* right, int numSamples, int sectionsInUse) noexcept;

private:
    template <int numSections>
    void processSections (float* left, float* right, int numSamples) noexcept;

    void resetChannel (int channel) noexcept;

    std::array<Section, maxSections> sections {};

    // The two state variables of each section, per channel (left, right), in
    // the order a two-lane register holds them.
    alignas (16) std::array<std::array<double, 2>, maxSections> state1 {};
    alignas (16) std::array<std::array<double, 2>, maxSections> state2 {};
};
} // namespace velmor::pre
