#pragma once

#include "velmor/pre/circuit_colour_state.h"

#include "velmor/common/circuits.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
// The circuits' colour kernels: per oversampled sample x, the coloured version
// of the equalised signal. hA is the headroom amount 0..1, drive the input
// drive 0..0.2, texture the harmonic texture in percent; params are {1, 1, 1}
// except for "TR" (see makeColourKernelParams). When harmonicOut is given, the
// kernels that have a separable harmonic component ("12", "GR", "TR", "4K")
// write it there; the others leave it untouched.
float circuitColour12 (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColour73 (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColourP1 (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColour25 (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColourGR (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColourTR (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColourRed (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;
float circuitColour4K (const ColourCoefficients&, float x, CircuitColourState&, int channel, float hA, float drive, float texture, const float params[3], float* harmonicOut) noexcept;

using CircuitColourKernel = float (*) (const ColourCoefficients&, float, CircuitColourState&, int, float, float, float, const float*, float*) noexcept;

// The kernel of a circuit.
CircuitColourKernel circuitColourKernel (Circuit circuit) noexcept;

// The per-circuit asymmetric tanh shaper, blended in by smoothStep (amount).
float circuitTanhShaper (float a, Circuit circuit, float amount) noexcept;

// "TR": the two harmonic profiles, the low-frequency one weighted by its share.
float blendHarmonicTables (float u, float j, float lowShare, float gz) noexcept;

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
