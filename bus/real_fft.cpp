/*
 * Computes the spectrum of a real signal of size samples through a complex FFT of half that
 * length, and back again. prepare must run first: it sets the sizes and builds the bit-reversal
 * map, the per-stage and split twiddle tables and the scratch buffers that forward and inverse
 * both reuse. forward packs the input into complex pairs, transforms them, reorders them into
 * natural order and splits them into the real spectrum. inverse merges the spectrum back into
 * half-length complex data, transforms it, then unpacks and scales it.
 */
#include "velmor/bus/real_fft.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

void RealFft::prepare (int order)
{
    // Size runs from 8 to 65536; order 10 gives size 1024, half 512 and bits 9.
    order = std::clamp (order, 3, 16);
    size = 1 << order;
    half = size / 2;

    const int bits = order - 1;
    bitReversed.assign (static_cast<size_t> (half), 0);
    for (int k = 0; k < half; ++k)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((k >> b) & 1) << (bits - 1 - b);
        bitReversed[static_cast<size_t> (k)] = reversed;
    }

    stageCos.clear();
    stageSin.clear();
    // Each stage's length/2 twiddles follow the previous stage's, from length half down to 8; half
    // 512 stores 256+128+…+4 pairs, and stages shorter than 8 get no table.
    for (int length = half; length >= 8; length /= 2)
        for (int j = 0; j < length / 2; ++j)
        {
            const double angle = -twoPi * j / length;
            stageCos.push_back (static_cast<float> (std::cos (angle)));
            stageSin.push_back (static_cast<float> (std::sin (angle)));
        }

    splitCos.resize (static_cast<size_t> (half));
    splitSin.resize (static_cast<size_t> (half));
    for (int k = 0; k < half; ++k)
    {
        // The split twiddles span the full size rather than half.
        const double angle = -twoPi * k / size;
        splitCos[static_cast<size_t> (k)] = static_cast<float> (std::cos (angle));
        splitSin[static_cast<size_t> (k)] = static_cast<float> (std::sin (angle));
    }

    for (auto* work : { &workRe, &workIm, &naturalRe, &naturalIm })
        work->assign (static_cast<size_t> (half), 0.0f);

}

void RealFft::forward (const float* input, float* real, float* imaginary) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();

    for (int n = 0; n < half; ++n)
    {
        // Even samples become the real parts and odd samples the imaginary parts.
        zr[n] = input[2 * n];
        zi[n] = input[2 * n + 1];
    }

    kernels->complexFft (zr, zi, half, stageCos.data(), stageSin.data());

    float* __restrict nr = naturalRe.data();
    float* __restrict ni = naturalIm.data();
    for (int k = 0; k < half; ++k)
    {
        const auto from = bitReversed[static_cast<size_t> (k)];
        nr[k] = zr[from];
        ni[k] = zi[from];
    }

    kernels->realSpectrum (nr, ni, half, splitCos.data(), splitSin.data(), real, imaginary);
}

void RealFft::inverse (const float* real, const float* imaginary, float* output) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();

    kernels->halfSpectrum (real, imaginary, half, splitCos.data(), splitSin.data(), zr, zi);
    kernels->complexFft (zr, zi, half, stageCos.data(), stageSin.data());

    // Scaling by 1/half undoes the gain of the half-length transform.
    const float scale = 1.0f / static_cast<float> (half);
    for (int n = 0; n < half; ++n)
    {
        const auto from = bitReversed[static_cast<size_t> (n)];
        output[2 * n] = zr[from] * scale;
        output[2 * n + 1] = -zi[from] * scale;
    }
}
} // namespace velmor::bus
