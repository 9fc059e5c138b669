#pragma once

// The instruction set the including source is compiled for, as the vector
// layers (float8.h, float16.h, double4.h) and the kernels built on them see
// it: VELMOR_SIMD_HAS_AVX2 is 1 in sources compiled for AVX2 and FMA
// (velmor_avx2_sources in the build) and in those compiled for AVX-512
// (velmor_avx512_sources), VELMOR_SIMD_HAS_AVX512 only in the latter, and
// VELMOR_SIMD_TARGET names the inline
// namespace everything built for that instruction set sits in, so an inline
// function emitted by the AVX2 source never stands in for the baseline's copy
// at link time.

#include <emmintrin.h>

#if defined(__AVX512F__) && defined(__AVX2__) && (defined(__FMA__) || defined(_MSC_VER))
#include <immintrin.h>
#define VELMOR_SIMD_HAS_AVX2 1
#define VELMOR_SIMD_HAS_AVX512 1
#define VELMOR_SIMD_TARGET avx512f
#elif defined(__AVX2__) && (defined(__FMA__) || defined(_MSC_VER))
#include <immintrin.h>
#define VELMOR_SIMD_HAS_AVX2 1
#define VELMOR_SIMD_HAS_AVX512 0
#define VELMOR_SIMD_TARGET avx2_fma
#else
#define VELMOR_SIMD_HAS_AVX512 0
#define VELMOR_SIMD_HAS_AVX2 0
#define VELMOR_SIMD_TARGET sse2
#endif
