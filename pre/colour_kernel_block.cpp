// Two builds of the colour kernels' block form: one for AVX2 with FMA,
// compiled for that instruction set whatever the rest of the program is
// compiled for, and one that runs on every x86-64 CPU. The choice is made at
// run time, once, from the CPU's feature bits. Every header is included
// before the AVX2 section so that nothing outside its own namespace is
// compiled for AVX2 (an inline function emitted there could otherwise be
// picked by the linker for the baseline build).

#include "pre/colour_kernel_block.h"

#include "pre/colour_kernel_parts.h"
#include "pre/colour_kernel_traits.h"
#include "pre/colour_tables.h"

#include "common/dsp_helpers.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor::pre::detail
{
namespace
{
// The interpolation tables with their last entry repeated, so a lookup can
// always read entries i and i + 1 as one pair.
template <size_t N>
std::array<float, N + 1> padded (const std::array<float, N>& table)
{
    std::array<float, N + 1> result {};
    std::copy (table.begin(), table.end(), result.begin());
    result[N] = table[N - 1];
    return result;
}

const std::array<float, 18> paddedAmount73 = padded (amountTable73);
const std::array<float, 18> paddedAmountP1 = padded (amountTableP1);
const std::array<float, 18> paddedAmount25 = padded (amountTable25);
const std::array<float, 18> paddedGainDb25 = padded (gainDbTable25);
const std::array<float, 50> paddedAmountGR = padded (amountTableGR);
const std::array<float, 50> paddedGainDbGR = padded (gainDbTableGR);
} // namespace

namespace avx2
{
#pragma GCC push_options
#pragma GCC target("avx2,fma")

using V = __m256;

inline V splat (float x) noexcept { return _mm256_set1_ps (x); }
inline V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
inline void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
inline V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
inline V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
inline V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
inline V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
inline V squareRoot (V a) noexcept { return _mm256_sqrt_ps (a); }
inline V maxps (V a, V b) noexcept { return _mm256_max_ps (a, b); } // a > b ? a : b
inline V minps (V a, V b) noexcept { return _mm256_min_ps (a, b); } // a < b ? a : b
inline V cmpgt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
inline V cmplt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
inline V cmpge (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
inline V cmple (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
inline V bitAnd (V a, V b) noexcept { return _mm256_and_ps (a, b); }
inline V bitOr (V a, V b) noexcept { return _mm256_or_ps (a, b); }
inline V select (V mask, V a, V b) noexcept { return _mm256_blendv_ps (b, a, mask); }
inline int laneMask (V mask) noexcept { return _mm256_movemask_ps (mask); }
inline V combine (__m128 lo, __m128 hi) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1); }
inline __m128 select4 (__m128 mask, __m128 a, __m128 b) noexcept { return _mm_blendv_ps (b, a, mask); }

// Truncates to int (stored in index) and returns the truncated values as floats.
inline V truncateToIndex (V a, int* index) noexcept
{
    const __m256i i = _mm256_cvttps_epi32 (a);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (index), i);
    return _mm256_cvtepi32_ps (i);
}

// x rounded to the nearest integer (ties to even), |x| below 2^31.
inline V nearestInteger (V x) noexcept { return _mm256_cvtepi32_ps (_mm256_cvtps_epi32 (x)); }

// 2^n for integral n in -126..127.
inline V powerOfTwo (V n) noexcept
{
    return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvtps_epi32 (n), _mm256_set1_epi32 (127)), 23));
}

// A normal float's unbiased exponent and its mantissa in [1, 2).
inline void decompose (V a, V& exponent, V& mantissa) noexcept
{
    const __m256i bits = _mm256_castps_si256 (a);
    const __m256i biased = _mm256_and_si256 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (0xff));
    exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (biased, _mm256_set1_epi32 (127)));
    mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x7fffff)), _mm256_set1_epi32 (0x3f800000)));
}

#include "pre/colour_kernel_block_body.inc"

#pragma GCC pop_options
} // namespace avx2

namespace baseline
{
// Eight floats as two SSE registers.
struct V
{
    __m128 lo, hi;
};

#define VELMOR_LANEWISE(name, op) \
    inline V name (V a, V b) noexcept { return { op (a.lo, b.lo), op (a.hi, b.hi) }; }

VELMOR_LANEWISE (add, _mm_add_ps)
VELMOR_LANEWISE (sub, _mm_sub_ps)
VELMOR_LANEWISE (mul, _mm_mul_ps)
VELMOR_LANEWISE (div, _mm_div_ps)
VELMOR_LANEWISE (maxps, _mm_max_ps)
VELMOR_LANEWISE (minps, _mm_min_ps)
VELMOR_LANEWISE (cmpgt, _mm_cmpgt_ps)
VELMOR_LANEWISE (cmplt, _mm_cmplt_ps)
VELMOR_LANEWISE (cmpge, _mm_cmpge_ps)
VELMOR_LANEWISE (cmple, _mm_cmple_ps)
VELMOR_LANEWISE (bitAnd, _mm_and_ps)
VELMOR_LANEWISE (bitOr, _mm_or_ps)

#undef VELMOR_LANEWISE

inline V splat (float x) noexcept
{
    const __m128 s = _mm_set1_ps (x);
    return { s, s };
}
inline V load (const float* p) noexcept { return { _mm_loadu_ps (p), _mm_loadu_ps (p + 4) }; }
inline void store (float* p, V v) noexcept
{
    _mm_storeu_ps (p, v.lo);
    _mm_storeu_ps (p + 4, v.hi);
}
inline V squareRoot (V a) noexcept { return { _mm_sqrt_ps (a.lo), _mm_sqrt_ps (a.hi) }; }
inline __m128 select4 (__m128 mask, __m128 a, __m128 b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
inline V select (V mask, V a, V b) noexcept { return { select4 (mask.lo, a.lo, b.lo), select4 (mask.hi, a.hi, b.hi) }; }
inline int laneMask (V mask) noexcept { return _mm_movemask_ps (mask.lo) | (_mm_movemask_ps (mask.hi) << 4); }
inline V combine (__m128 lo, __m128 hi) noexcept { return { lo, hi }; }

inline V truncateToIndex (V a, int* index) noexcept
{
    const __m128i lo = _mm_cvttps_epi32 (a.lo), hi = _mm_cvttps_epi32 (a.hi);
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), lo);
    _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), hi);
    return { _mm_cvtepi32_ps (lo), _mm_cvtepi32_ps (hi) };
}

inline V nearestInteger (V x) noexcept
{
    return { _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.lo)), _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.hi)) };
}

inline __m128 powerOfTwo4 (__m128 n) noexcept
{
    return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (n), _mm_set1_epi32 (127)), 23));
}

inline V powerOfTwo (V n) noexcept { return { powerOfTwo4 (n.lo), powerOfTwo4 (n.hi) }; }

inline void decompose4 (__m128 a, __m128& exponent, __m128& mantissa) noexcept
{
    const __m128i bits = _mm_castps_si128 (a);
    const __m128i biased = _mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff));
    exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (biased, _mm_set1_epi32 (127)));
    mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffff)), _mm_set1_epi32 (0x3f800000)));
}

// A normal float's unbiased exponent and its mantissa in [1, 2).
inline void decompose (V a, V& exponent, V& mantissa) noexcept
{
    decompose4 (a.lo, exponent.lo, mantissa.lo);
    decompose4 (a.hi, exponent.hi, mantissa.hi);
}

#include "pre/colour_kernel_block_body.inc"
} // namespace baseline

void runColourBlockBaseline (int kind, const ColourBlockArguments& args) noexcept
{
    baseline::runColourBlock (kind, args);
}

void runColourBlockAvx2 (int kind, const ColourBlockArguments& args) noexcept
{
    avx2::runColourBlock (kind, args);
}
} // namespace velmor::pre::detail
