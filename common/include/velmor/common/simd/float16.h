#pragma once

// Sixteen-float vectors for kernels built once more for AVX-512: the neural
// models' layers, whose multiply-adds are most of the channel strip's work.
// A processor that runs AVX-512 at full width does twice the multiply-adds
// of an AVX register in the same time.
//
// Avx512Float16   one AVX-512 register with fused multiply-add; only in
//                 sources compiled for AVX-512 (velmor_avx512_sources).
//
// It offers the operations of the eight-float back-ends (float8.h) that
// arithmetic kernels use, each one instruction. A multiply-add fused here
// rounds exactly as the AVX2 back-end's, lane by lane, so a kernel computes
// the same bits on either; only the number of samples a vector holds
// differs.

#include "velmor/common/simd/instruction_set.h"

#if VELMOR_SIMD_HAS_AVX512
namespace velmor::simd
{
inline namespace VELMOR_SIMD_TARGET
{
struct Avx512Float16
{
    using V = __m512;

    static constexpr int lanes = 16;
    // Thirty-two AVX-512 registers.
    static constexpr int registers = 32;

    static V splat (float x) noexcept { return _mm512_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm512_storeu_ps (p, v); }
    // One stored value in every lane: a load-port broadcast, no shuffle.
    static V broadcast (const float* p) noexcept { return _mm512_set1_ps (*p); }

    static V add (V a, V b) noexcept { return _mm512_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm512_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm512_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm512_div_ps (a, b); }
    // a * b + c, rounded once.
    static V multiplyAdd (V a, V b, V c) noexcept { return _mm512_fmadd_ps (a, b, c); }
    static V squareRoot (V a) noexcept { return _mm512_sqrt_ps (a); }
    // All lanes through the merging form: the same instruction, without
    // GCC 12's false "used uninitialized" warning on the plain intrinsic.
    static V maximum (V a, V b) noexcept { return _mm512_mask_max_ps (a, 0xffff, a, b); }
    static V minimum (V a, V b) noexcept { return _mm512_min_ps (a, b); }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::simd
#endif
