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
extern const std::array<float, 18> paddedAmount25;
extern const std::array<float, 18> paddedGainDb25;
extern const std::array<float, 50> paddedAmountGR;
extern const std::array<float, 50> paddedGainDbGR;

void runColourBlockBaseline (Circuit, const ColourBlockArguments&) noexcept;
void runColourBlockAvx2 (Circuit, const ColourBlockArguments&) noexcept;
} // namespace velmor::pre::detail
