#pragma once

// The block form of the colour kernels, written once over a vector back-end
// (colour_block_*.h) and built in one source per instruction set: for any
// x86-64 CPU (colour_kernel_block_sse2.cpp) and for AVX2 with FMA
// (colour_kernel_block_avx2.cpp). processColourKernelBlock picks one at run
// time.

#include "velmor/pre/circuit_colour_state.h"

#include "velmor/common/circuits.h"

#include <array>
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

// The kernels' interpolation tables with their last entry repeated, so a
// lookup can always read entries i and i + 1 as one pair.
extern const std::array<float, 18> paddedAmount73;
extern const std::array<float, 18> paddedAmountP1;

// Two interpolation tables read at the same position, side by side: per
// entry i both tables' value and the difference to entry i + 1 (0 at the
// last entry), worked out in float as the interpolation does per sample.
struct alignas (16) InterpolationPairEntry
{
    float first, firstStep, second, secondStep;
};

// "25"'s and "GR"'s extra gain in dB and harmonic amount.
extern const std::array<InterpolationPairEntry, 17> gainDbAndAmount25;
extern const std::array<InterpolationPairEntry, 49> gainDbAndAmountGR;

void runColourBlockBaseline (Circuit, const ColourBlockArguments&) noexcept;
void runColourBlockAvx2 (Circuit, const ColourBlockArguments&) noexcept;
} // namespace velmor::pre::detail
