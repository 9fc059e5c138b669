#pragma once

// The phase FIR's convolution, written once over the eight-float back-ends
// and built once per instruction set (oversampler_phase_fir_sse2.cpp,
// oversampler_phase_fir_avx2.cpp). Every output is its own sum, taken over
// the taps in order, a multiply and an add per tap (never fused): both
// builds give the same samples bit for bit, whatever width they run at.

#include "velmor/common/simd/float8.h"
#include "velmor/common/simd/unroll.h"

namespace velmor::pre::detail
{
inline namespace VELMOR_SIMD_TARGET
{
// Outputs i .. i + Vectors x lanes - 1: each tap is loaded once for all of
// them. The sums are independent chains of adds; enough of them side by side
// keep the adder busy instead of waiting on each chain.
template <typename B, int Taps, int Vectors>
inline void convolvePhaseFirGroup (const float* taps, const float* history, float* out, int i) noexcept
{
    using V = typename B::V;
    constexpr int lanes = B::lanes;
    const float* x = history + i;
    V a[Vectors];
    VELMOR_UNROLL (8)
    for (int v = 0; v < Vectors; ++v)
        a[v] = B::splat (0.0f);
    for (int k = 0; k < Taps; ++k)
    {
        const V tap = B::splat (taps[k]);
        VELMOR_UNROLL (8)
        for (int v = 0; v < Vectors; ++v)
            a[v] = B::add (a[v], B::mul (tap, B::load (x + k + v * lanes)));
    }
    VELMOR_UNROLL (8)
    for (int v = 0; v < Vectors; ++v)
        B::store (out + i + v * lanes, a[v]);
}

// out[i] = sum over k of taps[k] * history[i + k], i in 0..n-1; history
// holds n + taps - 1 samples.
template <typename B, int Taps>
void convolvePhaseFir (const float* taps, const float* history, float* out, int n) noexcept
{
    constexpr int lanes = B::lanes;
    // Half the register file for the sums; the tap and the loads take the rest.
    constexpr int group = B::registers / 2;
    int i = 0;

    for (; i + group * lanes <= n; i += group * lanes)
        convolvePhaseFirGroup<B, Taps, group> (taps, history, out, i);
    for (; i + lanes <= n; i += lanes)
        convolvePhaseFirGroup<B, Taps, 1> (taps, history, out, i);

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
