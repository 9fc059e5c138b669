#pragma once

#include "velmor/pre/circuit_colour_state.h"

#include "velmor/common/circuits.h"

#include <juce_dsp/juce_dsp.h>

// The circuits' colour kernels as the channel strip runs them, over up-sampled
// blocks.

namespace velmor::pre
{
// {G, 1/G, G^0.55} with G the headroom gain for "TR", {1, 1, 1} for every other circuit.
void makeColourKernelParams (Circuit circuit, float hA, float params[3]) noexcept;

// The oversampled colour stage over an up-sampled block: for each of the first
// `channels` channels and each sample, the circuit's kernel, then the 7 Hz DC blocker,
// non-finite results as 0. With a capture block, row c receives channel c's
// harmonic component. A channel state that turned non-finite is reset after
// the block, so one bad block cannot silence the strip for good.
// The block form comes in two builds, chosen once from the CPU: one for AVX2
// with FMA and one that runs on any x86-64 CPU. Both give the same results
// within float rounding (the AVX2 build fuses its multiply-adds).
void processColourKernelBlock (Circuit circuit, const ColourCoefficients& coefficients, juce::dsp::AudioBlock<float> up, int channels,
                               CircuitColourState* states, float hA, float drive, float texture, const float params[3],
                               juce::dsp::AudioBlock<float>* capture) noexcept;

enum class ColourKernelBuild
{
    automatic, // the best this CPU runs
    baseline,  // any x86-64 CPU
    avx2       // AVX2 with FMA; the caller makes sure the CPU has them
};

// Whether the automatic choice is the AVX2 build on this CPU.
bool colourKernelsRunAvx2() noexcept;

// processColourKernelBlock with the build chosen by the caller.
void processColourKernelBlock (ColourKernelBuild build, Circuit circuit, const ColourCoefficients& coefficients,
                               juce::dsp::AudioBlock<float> up, int channels, CircuitColourState* states, float hA, float drive,
                               float texture, const float params[3], juce::dsp::AudioBlock<float>* capture) noexcept;
} // namespace velmor::pre
