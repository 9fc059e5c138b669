#pragma once

// The phase FIR's convolution, written once over the eight-float back-ends
// and built once per instruction set (oversampler_phase_fir_sse2.cpp,
// oversampler_phase_fir_avx2.cpp). Every output is its own sum, taken over
// the taps in order, a multiply and an add per tap (never fused): both
// builds give the same samples bit for bit, whatever width they run at.

#include "velmor/common/simd/float8.h"

namespace velmor::pre::detail
{
inline namespace VELMOR_SIMD_TARGET
{
// out[i] = sum over k of taps[k] * history[i + k], i in 0..n-1; history
// holds n + taps - 1 samples.
template <typename B, int Taps>
void convolvePhaseFir (const float* taps, const float* history, float* out, int n) noexcept
{
    using V = typename B::V;
    constexpr int lanes = B::lanes;
    int i = 0;

    // Four vectors of outputs at a time: each tap is loaded once for them.
    for (; i + 4 * lanes <= n; i += 4 * lanes)
    {
        const float* x = history + i;
        V a0 = B::splat (0.0f), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < Taps; ++k)
        {
            const V tap = B::splat (taps[k]);
            a0 = B::add (a0, B::mul (tap, B::load (x + k)));
            a1 = B::add (a1, B::mul (tap, B::load (x + k + lanes)));
            a2 = B::add (a2, B::mul (tap, B::load (x + k + 2 * lanes)));
            a3 = B::add (a3, B::mul (tap, B::load (x + k + 3 * lanes)));
        }
        B::store (out + i, a0);
        B::store (out + i + lanes, a1);
        B::store (out + i + 2 * lanes, a2);
        B::store (out + i + 3 * lanes, a3);
    }

    for (; i + lanes <= n; i += lanes)
    {
        const float* x = history + i;
        V a = B::splat (0.0f);
        for (int k = 0; k < Taps; ++k)
            a = B::add (a, B::mul (B::splat (taps[k]), B::load (x + k)));
        B::store (out + i, a);
    }

    for (; i < n; ++i)
    {
        float a = 0.0f;
        const float* x = history + i;
        for (int k = 0; k < Taps; ++k)
            a += taps[k] * x[k];
        out[i] = a;
    }
}
} // namespace VELMOR_SIMD_TARGET

// One build of the convolution for the phase FIR's 256 taps.
using PhaseFirConvolution = void (*) (const float* taps, const float* history, float* out, int n) noexcept;
void convolvePhaseFirBaseline (const float* taps, const float* history, float* out, int n) noexcept;
void convolvePhaseFirAvx2 (const float* taps, const float* history, float* out, int n) noexcept;
} // namespace velmor::pre::detail
