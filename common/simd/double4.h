#pragma once

// Four-double vectors for kernels that compute in double precision what
// they read and write as floats (the portable tanh of the mix bus). Like
// float8.h: each back-end is a struct of static operations on its vector
// type V, a kernel is a template over the back-end, and each instruction
// set's build is a source file of its own.
//
// Sse2Double4   two SSE registers; every x86-64 processor runs it.
// Avx2Double4   one AVX register; only in sources compiled for AVX2.
//
// Every arithmetic operation is the one IEEE operation on each lane, so a
// kernel's lane rounds exactly as the same steps written on scalar doubles.
// There is no multiply-add here: a source that builds on this layer must
// not let the compiler fuse a multiplication into the following addition
// either (-ffp-contract=off; GCC otherwise fuses intrinsics too).

#include "velmor/common/simd/instruction_set.h"

namespace velmor::simd
{
inline namespace VELMOR_SIMD_TARGET
{
// Four doubles as two SSE registers.
struct Sse2Double4
{
    struct V
    {
        __m128d lo, hi;
    };

    static V splat (double x) noexcept
    {
        const __m128d s = _mm_set1_pd (x);
        return { s, s };
    }
    // Four floats widened (exactly) to doubles, and rounded back.
    static V fromFloats (__m128 f) noexcept { return { _mm_cvtps_pd (f), _mm_cvtps_pd (_mm_movehl_ps (f, f)) }; }
    static __m128 toFloats (V v) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (v.lo), _mm_cvtpd_ps (v.hi)); }

    static V add (V a, V b) noexcept { return { _mm_add_pd (a.lo, b.lo), _mm_add_pd (a.hi, b.hi) }; }
    static V sub (V a, V b) noexcept { return { _mm_sub_pd (a.lo, b.lo), _mm_sub_pd (a.hi, b.hi) }; }
    static V mul (V a, V b) noexcept { return { _mm_mul_pd (a.lo, b.lo), _mm_mul_pd (a.hi, b.hi) }; }
    static V div (V a, V b) noexcept { return { _mm_div_pd (a.lo, b.lo), _mm_div_pd (a.hi, b.hi) }; }
    static V absolute (V a) noexcept
    {
        const __m128d sign = _mm_set1_pd (-0.0);
        return { _mm_andnot_pd (sign, a.lo), _mm_andnot_pd (sign, a.hi) };
    }

    // All-ones lanes where a < b; false for NaN.
    static V cmplt (V a, V b) noexcept { return { _mm_cmplt_pd (a.lo, b.lo), _mm_cmplt_pd (a.hi, b.hi) }; }
    // mask ? a : b per lane.
    static V select (V mask, V a, V b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.lo, a.lo), _mm_andnot_pd (mask.lo, b.lo)),
                 _mm_or_pd (_mm_and_pd (mask.hi, a.hi), _mm_andnot_pd (mask.hi, b.hi)) };
    }

    // Rounded towards zero to an integer, |a| below 2^31.
    static V truncate (V a) noexcept
    {
        return { _mm_cvtepi32_pd (_mm_cvttpd_epi32 (a.lo)), _mm_cvtepi32_pd (_mm_cvttpd_epi32 (a.hi)) };
    }

    // 2^n, exactly, for integral n in -1022..1023.
    static V powerOfTwo (V n) noexcept { return { powerOfTwo2 (n.lo), powerOfTwo2 (n.hi) }; }

private:
    static __m128d powerOfTwo2 (__m128d n) noexcept
    {
        const __m128i biased = _mm_add_epi32 (_mm_cvtpd_epi32 (n), _mm_set1_epi32 (1023));
        return _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
    }
};

#if VELMOR_SIMD_HAS_AVX2
// Four doubles in one AVX register.
struct Avx2Double4
{
    using V = __m256d;

    static V splat (double x) noexcept { return _mm256_set1_pd (x); }
    static V fromFloats (__m128 f) noexcept { return _mm256_cvtps_pd (f); }
    static __m128 toFloats (V v) noexcept { return _mm256_cvtpd_ps (v); }

    static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    static V div (V a, V b) noexcept { return _mm256_div_pd (a, b); }
    static V absolute (V a) noexcept { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a); }

    static V cmplt (V a, V b) noexcept { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
    static V select (V mask, V a, V b) noexcept { return _mm256_blendv_pd (b, a, mask); }

    static V truncate (V a) noexcept { return _mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (a)); }

    static V powerOfTwo (V n) noexcept
    {
        const __m128i biased = _mm_add_epi32 (_mm256_cvtpd_epi32 (n), _mm_set1_epi32 (1023));
        return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_cvtepi32_epi64 (biased), 52));
    }
};
#endif

} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::simd
