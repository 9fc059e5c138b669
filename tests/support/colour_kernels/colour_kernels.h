#pragma once

// The circuits' colour kernels one sample at a time: the reference the
// channel strip's block form (velmor/pre/colour_kernels.h) is checked
// against.

#include "velmor/pre/circuit_colour_state.h"

#include "velmor/common/circuits.h"

namespace velmor::pre
{
// Per oversampled sample x, the coloured version of the equalised signal. hA
// is the headroom amount 0..1, drive the input drive 0..0.2, texture the
// harmonic texture in percent; params are {1, 1, 1} except for "TR" (see
// makeColourKernelParams). When harmonicOut is given, the kernels that have a
// separable harmonic component ("12", "GR", "TR", "4K") write it there; the
// others leave it untouched.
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
} // namespace velmor::pre
