#pragma once

#include "velmor/bus/bus_kernels.h"

#include <vector>

namespace velmor::bus
{
// A real-input FFT of a power-of-two size N, computed as a complex FFT of
// N/2 points on the even and odd samples. The spectrum is kept split: the
// real parts of bins 0..N/2 in one array and the imaginary parts in another
// (the imaginary parts of bins 0 and N/2 are always zero). The arithmetic runs
// in the mix bus's kernels, built for each instruction set.
class RealFft
{
public:
    // Message thread: tables and scratch for 2^order points (order 2..16).
    void prepare (int order);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return half + 1; }

    // Audio thread, allocating nothing. The unscaled forward transform of
    // size samples into getNumBins() bins.
    void forward (const float* input, float* real, float* imaginary) noexcept;

    // Audio thread, allocating nothing. The inverse of forward, scaled by
    // 1 / size (forward then inverse returns the input). The inputs are kept.
    void inverse (const float* real, const float* imaginary, float* output) noexcept;

private:
    const BusKernels* kernels = &busKernels();
    int size = 0, half = 0;
    std::vector<int> bitReversed;
    // One table per stage of the complex FFT (stage lengths half, half/2, ..., 8),
    // laid end to end: cosines and sines of -2 pi j / length, j < length / 2.
    std::vector<float> stageCos, stageSin;
    // The split between the half-size transform and the real spectrum:
    // cos and sin of -2 pi k / size, k < half.
    std::vector<float> splitCos, splitSin;
    std::vector<float> workRe, workIm, naturalRe, naturalIm;
};
} // namespace velmor::bus
