#pragma once

// Eight-float vectors for the kernels that are written once and built once
// per instruction set: the neural models' layers and the channel strip's
// colour kernels. Each back-end is a struct of static operations on its
// vector type V; a kernel is a template over the back-end, and each
// instruction set's build is a source file of its own, compiled with that
// instruction set's flags (velmor_avx2_sources in the build), that
// instantiates the template and hands its functions to a run-time table.
//
// Sse2Float8   two SSE registers; every x86-64 processor runs it.
// Avx2Float8   one AVX register with fused multiply-add; only in sources
//              compiled for AVX2 and FMA.
//
// Every operation is one instruction (or two for the SSE pair), the same on
// every compiler, so a kernel rounds alike whichever compiler built it. A
// multiply followed by an add stays two roundings unless the kernel asks for
// multiplyAdd, which fuses only on the AVX2 back-end.
//
// Everything here sits in a namespace named after the instruction set the
// including source is compiled for, and so does every kernel built on it:
// an inline function emitted by the AVX2 source never stands in for the
// baseline's copy at link time.

#include "velmor/common/simd/instruction_set.h"

namespace velmor::simd
{
inline namespace VELMOR_SIMD_TARGET
{
// Eight floats as two SSE registers.
struct Sse2Float8
{
    struct V
    {
        __m128 lo, hi;
    };

    static constexpr int lanes = 8;
    // Eight-float vectors the register file holds: sixteen SSE registers.
    static constexpr int registers = 8;

    static V splat (float x) noexcept
    {
        const __m128 s = _mm_set1_ps (x);
        return { s, s };
    }
    static V load (const float* p) noexcept { return { _mm_loadu_ps (p), _mm_loadu_ps (p + 4) }; }
    static void store (float* p, V v) noexcept
    {
        _mm_storeu_ps (p, v.lo);
        _mm_storeu_ps (p + 4, v.hi);
    }
    // One stored value in every lane.
    static V broadcast (const float* p) noexcept
    {
        const __m128 s = _mm_load1_ps (p);
        return { s, s };
    }

    static V add (V a, V b) noexcept { return { _mm_add_ps (a.lo, b.lo), _mm_add_ps (a.hi, b.hi) }; }
    static V sub (V a, V b) noexcept { return { _mm_sub_ps (a.lo, b.lo), _mm_sub_ps (a.hi, b.hi) }; }
    static V mul (V a, V b) noexcept { return { _mm_mul_ps (a.lo, b.lo), _mm_mul_ps (a.hi, b.hi) }; }
    static V div (V a, V b) noexcept { return { _mm_div_ps (a.lo, b.lo), _mm_div_ps (a.hi, b.hi) }; }
    // a * b + c, rounded twice.
    static V multiplyAdd (V a, V b, V c) noexcept { return add (mul (a, b), c); }
    static V squareRoot (V a) noexcept { return { _mm_sqrt_ps (a.lo), _mm_sqrt_ps (a.hi) }; }
    // a > b ? a : b and a < b ? a : b per lane: b when either is NaN.
    static V maximum (V a, V b) noexcept { return { _mm_max_ps (a.lo, b.lo), _mm_max_ps (a.hi, b.hi) }; }
    static V minimum (V a, V b) noexcept { return { _mm_min_ps (a.lo, b.lo), _mm_min_ps (a.hi, b.hi) }; }

    // Comparisons give all-ones lanes where true; false for NaN.
    static V cmpgt (V a, V b) noexcept { return { _mm_cmpgt_ps (a.lo, b.lo), _mm_cmpgt_ps (a.hi, b.hi) }; }
    static V cmplt (V a, V b) noexcept { return { _mm_cmplt_ps (a.lo, b.lo), _mm_cmplt_ps (a.hi, b.hi) }; }
    static V cmpge (V a, V b) noexcept { return { _mm_cmpge_ps (a.lo, b.lo), _mm_cmpge_ps (a.hi, b.hi) }; }
    static V cmple (V a, V b) noexcept { return { _mm_cmple_ps (a.lo, b.lo), _mm_cmple_ps (a.hi, b.hi) }; }
    static V bitAnd (V a, V b) noexcept { return { _mm_and_ps (a.lo, b.lo), _mm_and_ps (a.hi, b.hi) }; }
    static V bitOr (V a, V b) noexcept { return { _mm_or_ps (a.lo, b.lo), _mm_or_ps (a.hi, b.hi) }; }

    static __m128 select4 (__m128 mask, __m128 a, __m128 b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
    // mask ? a : b per lane.
    static V select (V mask, V a, V b) noexcept { return { select4 (mask.lo, a.lo, b.lo), select4 (mask.hi, a.hi, b.hi) }; }
    // Bit j set where lane j's sign bit is.
    static int laneMask (V mask) noexcept { return _mm_movemask_ps (mask.lo) | (_mm_movemask_ps (mask.hi) << 4); }
    static V combine (__m128 lo, __m128 hi) noexcept { return { lo, hi }; }
    static __m128 lowHalf (V v) noexcept { return v.lo; }
    static __m128 highHalf (V v) noexcept { return v.hi; }

    // Transposes the 4x4 matrix of rows a, b, c, d in each half (lanes 0-3
    // and lanes 4-7) on its own.
    static void transposeHalves (V& a, V& b, V& c, V& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.lo, b.lo, c.lo, d.lo);
        _MM_TRANSPOSE4_PS (a.hi, b.hi, c.hi, d.hi);
    }

    // Truncates to int (stored in index, 32-byte aligned) and returns the
    // truncated values as floats.
    static V truncateToIndex (V a, int* index) noexcept
    {
        const __m128i lo = _mm_cvttps_epi32 (a.lo), hi = _mm_cvttps_epi32 (a.hi);
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), lo);
        _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), hi);
        return { _mm_cvtepi32_ps (lo), _mm_cvtepi32_ps (hi) };
    }

    // x rounded to the nearest integer (ties to even), |x| below 2^31.
    static V nearestInteger (V x) noexcept
    {
        return { _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.lo)), _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.hi)) };
    }

    // 2^n for integral n in -126..127.
    static V powerOfTwo (V n) noexcept { return { powerOfTwo4 (n.lo), powerOfTwo4 (n.hi) }; }

    // A normal float's unbiased exponent and its mantissa in [1, 2).
    static void decompose (V a, V& exponent, V& mantissa) noexcept
    {
        decompose4 (a.lo, exponent.lo, mantissa.lo);
        decompose4 (a.hi, exponent.hi, mantissa.hi);
    }

private:
    static __m128 powerOfTwo4 (__m128 n) noexcept
    {
        return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (n), _mm_set1_epi32 (127)), 23));
    }

    static void decompose4 (__m128 a, __m128& exponent, __m128& mantissa) noexcept
    {
        const __m128i bits = _mm_castps_si128 (a);
        const __m128i biased = _mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff));
        exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (biased, _mm_set1_epi32 (127)));
        mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffff)), _mm_set1_epi32 (0x3f800000)));
    }
};

#if VELMOR_SIMD_HAS_AVX2
// Eight floats in one AVX register, with fused multiply-add.
struct Avx2Float8
{
    using V = __m256;

    static constexpr int lanes = 8;
    // Sixteen AVX registers.
    static constexpr int registers = 16;

    static V splat (float x) noexcept { return _mm256_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
    // One stored value in every lane: a load-port broadcast, no shuffle.
    static V broadcast (const float* p) noexcept { return _mm256_broadcast_ss (p); }

    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    // a * b + c, rounded once.
    static V multiplyAdd (V a, V b, V c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static V squareRoot (V a) noexcept { return _mm256_sqrt_ps (a); }
    static V maximum (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static V minimum (V a, V b) noexcept { return _mm256_min_ps (a, b); }

    static V cmpgt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    static V cmplt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static V cmpge (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static V cmple (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
    static V bitAnd (V a, V b) noexcept { return _mm256_and_ps (a, b); }
    static V bitOr (V a, V b) noexcept { return _mm256_or_ps (a, b); }

    static V select (V mask, V a, V b) noexcept { return _mm256_blendv_ps (b, a, mask); }
    static int laneMask (V mask) noexcept { return _mm256_movemask_ps (mask); }
    static V combine (__m128 lo, __m128 hi) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1); }
    static __m128 lowHalf (V v) noexcept { return _mm256_castps256_ps128 (v); }
    static __m128 highHalf (V v) noexcept { return _mm256_extractf128_ps (v, 1); }

    static void transposeHalves (V& a, V& b, V& c, V& d) noexcept
    {
        const V ab0 = _mm256_unpacklo_ps (a, b), ab1 = _mm256_unpackhi_ps (a, b);
        const V cd0 = _mm256_unpacklo_ps (c, d), cd1 = _mm256_unpackhi_ps (c, d);
        a = _mm256_shuffle_ps (ab0, cd0, _MM_SHUFFLE (1, 0, 1, 0));
        b = _mm256_shuffle_ps (ab0, cd0, _MM_SHUFFLE (3, 2, 3, 2));
        c = _mm256_shuffle_ps (ab1, cd1, _MM_SHUFFLE (1, 0, 1, 0));
        d = _mm256_shuffle_ps (ab1, cd1, _MM_SHUFFLE (3, 2, 3, 2));
    }

    static V truncateToIndex (V a, int* index) noexcept
    {
        const __m256i i = _mm256_cvttps_epi32 (a);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (index), i);
        return _mm256_cvtepi32_ps (i);
    }

    static V nearestInteger (V x) noexcept { return _mm256_cvtepi32_ps (_mm256_cvtps_epi32 (x)); }

    static V powerOfTwo (V n) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvtps_epi32 (n), _mm256_set1_epi32 (127)), 23));
    }

    static void decompose (V a, V& exponent, V& mantissa) noexcept
    {
        const __m256i bits = _mm256_castps_si256 (a);
        const __m256i biased = _mm256_and_si256 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (0xff));
        exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (biased, _mm256_set1_epi32 (127)));
        mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x7fffff)), _mm256_set1_epi32 (0x3f800000)));
    }
};
#endif

} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::simd

// Brings a back-end's type and operations into a kernel template, as static
// members (names of a dependent base are not found from inside the kernels'
// lambdas otherwise).
#define VELMOR_SIMD_OPERATIONS(B)                                                                            \
    using V = typename B::V;                                                                                 \
    static V splat (float x) noexcept { return B::splat (x); }                                               \
    static V load (const float* p) noexcept { return B::load (p); }                                          \
    static void store (float* p, V v) noexcept { B::store (p, v); }                                          \
    static V broadcast (const float* p) noexcept { return B::broadcast (p); }                                \
    static V add (V a, V b) noexcept { return B::add (a, b); }                                               \
    static V sub (V a, V b) noexcept { return B::sub (a, b); }                                               \
    static V mul (V a, V b) noexcept { return B::mul (a, b); }                                               \
    static V div (V a, V b) noexcept { return B::div (a, b); }                                              \
    static V multiplyAdd (V a, V b, V c) noexcept { return B::multiplyAdd (a, b, c); }                       \
    static V squareRoot (V a) noexcept { return B::squareRoot (a); }                                         \
    static V maximum (V a, V b) noexcept { return B::maximum (a, b); }                                       \
    static V minimum (V a, V b) noexcept { return B::minimum (a, b); }                                       \
    static V cmpgt (V a, V b) noexcept { return B::cmpgt (a, b); }                                           \
    static V cmplt (V a, V b) noexcept { return B::cmplt (a, b); }                                           \
    static V cmpge (V a, V b) noexcept { return B::cmpge (a, b); }                                           \
    static V cmple (V a, V b) noexcept { return B::cmple (a, b); }                                           \
    static V bitAnd (V a, V b) noexcept { return B::bitAnd (a, b); }                                         \
    static V bitOr (V a, V b) noexcept { return B::bitOr (a, b); }                                           \
    static V select (V m, V a, V b) noexcept { return B::select (m, a, b); }                                 \
    static int laneMask (V m) noexcept { return B::laneMask (m); }                                           \
    static V combine (__m128 lo, __m128 hi) noexcept { return B::combine (lo, hi); }                         \
    static __m128 lowHalf (V v) noexcept { return B::lowHalf (v); }                                          \
    static __m128 highHalf (V v) noexcept { return B::highHalf (v); }                                        \
    static void transposeHalves (V& a, V& b, V& c, V& d) noexcept { B::transposeHalves (a, b, c, d); }      \
    static V truncateToIndex (V a, int* index) noexcept { return B::truncateToIndex (a, index); }            \
    static V nearestInteger (V x) noexcept { return B::nearestInteger (x); }                                 \
    static V powerOfTwo (V n) noexcept { return B::powerOfTwo (n); }                                         \
    static void decompose (V a, V& exponent, V& mantissa) noexcept { B::decompose (a, exponent, mantissa); } \
    static_assert (true)
