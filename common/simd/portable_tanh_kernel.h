#pragma once

// portable::tanh over four floats at a time, as a template over a
// double4.h back-end. Each lane does what the scalar function does, in the
// same order (the shared steps are the very templates the scalar function
// is built from), so every lane gives the scalar function's bits. Its
// branches become selections: a lane the scalar function answers early (0,
// NaN, beyond the range where tanh rounds to 1) runs the steps on 0 and
// takes the early answer.

#include "velmor/common/portable_math.h"
#include "double4.h"

namespace velmor::simd
{
inline namespace VELMOR_SIMD_TARGET
{
template <typename D>
struct PortableTanhKernel
{
    using V = typename D::V;

    static __m128 tanh4 (__m128 x) noexcept
    {
        namespace steps = velmor::portable::detail;

        const V a = D::absolute (D::fromFloats (x));
        const V inRange = D::cmplt (a, D::splat (steps::tanhRoundsToOneFrom));
        const V twiceA = D::mul (D::splat (2.0), D::select (inRange, a, D::splat (0.0)));

        // e^2a - 1 as portable::expm1 gives it for 0 <= 2a < 19: k rounded
        // from a non-negative value, and 0 <= k < 53, so 2^k (e^r - 1) +
        // (2^k - 1) (which for k = 0 is e^r - 1 itself).
        const V k = D::truncate (D::add (D::mul (twiceA, D::splat (steps::log2e)), D::splat (0.5)));
        const V expm1r = steps::expm1Series<D> (steps::reducedArgument<D> (twiceA, k));
        const V scale = D::powerOfTwo (k);
        const V e = D::add (D::mul (scale, expm1r), D::sub (scale, D::splat (1.0)));

        const V t = D::select (inRange, D::div (e, D::add (e, D::splat (2.0))), D::splat (1.0));

        // t >= 0, so rounding -t is rounding t and setting the sign.
        const __m128 magnitude = D::toFloats (t);
        const __m128 result = _mm_or_ps (magnitude, _mm_and_ps (x, _mm_set1_ps (-0.0f)));
        const __m128 early = _mm_or_ps (_mm_cmpneq_ps (x, x), _mm_cmpeq_ps (x, _mm_setzero_ps()));
        return _mm_or_ps (_mm_and_ps (early, x), _mm_andnot_ps (early, result));
    }

    // Whole groups of four from the start of in; returns how many were done.
    static int run (const float* in, float* out, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (out + i, tanh4 (_mm_loadu_ps (in + i)));
        return i;
    }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::simd
