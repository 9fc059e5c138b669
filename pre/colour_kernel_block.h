#pragma once

// The block form of the colour kernels, built twice: once for any x86-64 CPU
// and once for AVX2 with FMA. processColourKernelBlock picks one at run time.

#include "pre/circuit_colour_state.h"

#include <cstddef>

namespace velmor::pre::detail
{
struct ColourBlockArguments
{
    const ColourCoefficients* coefficients;
    float* data[2];     // up-sampled channels, processed in place
    float* captured[2]; // harmonic component rows, or nullptr
    int channels;       // 0..2
    size_t numSamples;
    CircuitColourState* states;
    float hA, drive, texture;
    const float* params;
};

void runColourBlockBaseline (int kind, const ColourBlockArguments&) noexcept;
void runColourBlockAvx2 (int kind, const ColourBlockArguments&) noexcept;
} // namespace velmor::pre::detail
