// Two builds of the same kernels: one for AVX2 with fused multiply-add,
// compiled for that instruction set whatever the rest of the program is
// compiled for, and one that runs on every x86-64 CPU. The choice is made at
// run time, once, from the CPU's feature bits.
#include "a2_fast_kernels.h"

#include <immintrin.h>

namespace nam::wavenet::a2_fast
{
namespace avx2
{
#pragma GCC push_options
#pragma GCC target("avx2,fma")

using V = __m256;

inline V load (const float* p) { return _mm256_loadu_ps (p); }
inline void store (float* p, V v) { _mm256_storeu_ps (p, v); }
inline V loadSplatted (const float* p) { return _mm256_load_ps (p); }
inline V splat (float x) { return _mm256_set1_ps (x); }
inline V multiplyAdd (V a, V b, V c) { return _mm256_fmadd_ps (a, b, c); }
inline V add (V a, V b) { return _mm256_add_ps (a, b); }
inline V multiply (V a, V b) { return _mm256_mul_ps (a, b); }
inline V maximum (V a, V b) { return _mm256_max_ps (a, b); }

constexpr int tileVectors3 = 4;
constexpr int tileVectors8 = 3;

// The same for three outputs by four vectors of time, the width of the
// three-channel layers: three weights held, the inputs streamed.
constexpr bool hasConvStep3x4 = true;
inline void convStep3x4 (V (&acc)[3][4], const float* x, const float* w)
{
    asm ("vmovaps (%[w]), %%ymm12\n\t"
         "vmovaps 32(%[w]), %%ymm13\n\t"
         "vmovaps 64(%[w]), %%ymm14\n\t"
         "vmovups (%[x]), %%ymm15\n\t"
         "vfmadd231ps %%ymm12, %%ymm15, %[a00]\n\t"
         "vfmadd231ps %%ymm13, %%ymm15, %[a10]\n\t"
         "vfmadd231ps %%ymm14, %%ymm15, %[a20]\n\t"
         "vmovups 32(%[x]), %%ymm15\n\t"
         "vfmadd231ps %%ymm12, %%ymm15, %[a01]\n\t"
         "vfmadd231ps %%ymm13, %%ymm15, %[a11]\n\t"
         "vfmadd231ps %%ymm14, %%ymm15, %[a21]\n\t"
         "vmovups 64(%[x]), %%ymm15\n\t"
         "vfmadd231ps %%ymm12, %%ymm15, %[a02]\n\t"
         "vfmadd231ps %%ymm13, %%ymm15, %[a12]\n\t"
         "vfmadd231ps %%ymm14, %%ymm15, %[a22]\n\t"
         "vmovups 96(%[x]), %%ymm15\n\t"
         "vfmadd231ps %%ymm12, %%ymm15, %[a03]\n\t"
         "vfmadd231ps %%ymm13, %%ymm15, %[a13]\n\t"
         "vfmadd231ps %%ymm14, %%ymm15, %[a23]"
         : [a00] "+x"(acc[0][0]), [a01] "+x"(acc[0][1]), [a02] "+x"(acc[0][2]), [a03] "+x"(acc[0][3]),
           [a10] "+x"(acc[1][0]), [a11] "+x"(acc[1][1]), [a12] "+x"(acc[1][2]), [a13] "+x"(acc[1][3]),
           [a20] "+x"(acc[2][0]), [a21] "+x"(acc[2][1]), [a22] "+x"(acc[2][2]), [a23] "+x"(acc[2][3])
         : [x] "r"(x), [w] "r"(w), "m"(*reinterpret_cast<const float (*)[32]> (x)),
           "m"(*reinterpret_cast<const float (*)[24]> (w))
         : "xmm12", "xmm13", "xmm14", "xmm15");
}

// One input channel of one tap for four outputs by three vectors of time: the
// twelve accumulators and the four operands fill the sixteen registers
// exactly, which the compiler's allocator does not manage on its own; it
// spills and reloads weights instead.
constexpr bool hasConvStep4x3 = true;
inline void convStep4x3 (V (&acc)[4][3], const float* x, const float* w)
{
    asm ("vmovups (%[x]), %%ymm12\n\t"
         "vmovups 32(%[x]), %%ymm13\n\t"
         "vmovups 64(%[x]), %%ymm14\n\t"
         "vmovaps (%[w]), %%ymm15\n\t"
         "vfmadd231ps %%ymm15, %%ymm12, %[a00]\n\t"
         "vfmadd231ps %%ymm15, %%ymm13, %[a01]\n\t"
         "vfmadd231ps %%ymm15, %%ymm14, %[a02]\n\t"
         "vmovaps 32(%[w]), %%ymm15\n\t"
         "vfmadd231ps %%ymm15, %%ymm12, %[a10]\n\t"
         "vfmadd231ps %%ymm15, %%ymm13, %[a11]\n\t"
         "vfmadd231ps %%ymm15, %%ymm14, %[a12]\n\t"
         "vmovaps 64(%[w]), %%ymm15\n\t"
         "vfmadd231ps %%ymm15, %%ymm12, %[a20]\n\t"
         "vfmadd231ps %%ymm15, %%ymm13, %[a21]\n\t"
         "vfmadd231ps %%ymm15, %%ymm14, %[a22]\n\t"
         "vmovaps 96(%[w]), %%ymm15\n\t"
         "vfmadd231ps %%ymm15, %%ymm12, %[a30]\n\t"
         "vfmadd231ps %%ymm15, %%ymm13, %[a31]\n\t"
         "vfmadd231ps %%ymm15, %%ymm14, %[a32]"
         : [a00] "+x"(acc[0][0]), [a01] "+x"(acc[0][1]), [a02] "+x"(acc[0][2]),
           [a10] "+x"(acc[1][0]), [a11] "+x"(acc[1][1]), [a12] "+x"(acc[1][2]),
           [a20] "+x"(acc[2][0]), [a21] "+x"(acc[2][1]), [a22] "+x"(acc[2][2]),
           [a30] "+x"(acc[3][0]), [a31] "+x"(acc[3][1]), [a32] "+x"(acc[3][2])
         : [x] "r"(x), [w] "r"(w), "m"(*reinterpret_cast<const float (*)[24]> (x)),
           "m"(*reinterpret_cast<const float (*)[32]> (w))
         : "xmm12", "xmm13", "xmm14", "xmm15");
}

#include "a2_fast_kernel_body.inc"

#pragma GCC pop_options
} // namespace avx2

namespace baseline
{
// Eight floats as two SSE registers.
struct V
{
    __m128 lo, hi;
};

inline V load (const float* p) { return { _mm_loadu_ps (p), _mm_loadu_ps (p + 4) }; }
inline void store (float* p, V v)
{
    _mm_storeu_ps (p, v.lo);
    _mm_storeu_ps (p + 4, v.hi);
}
inline V splat (float x)
{
    const __m128 s = _mm_set1_ps (x);
    return { s, s };
}
inline V loadSplatted (const float* p)
{
    const __m128 s = _mm_load_ps (p);
    return { s, s };
}
inline V multiplyAdd (V a, V b, V c)
{
    return { _mm_add_ps (_mm_mul_ps (a.lo, b.lo), c.lo), _mm_add_ps (_mm_mul_ps (a.hi, b.hi), c.hi) };
}
inline V add (V a, V b) { return { _mm_add_ps (a.lo, b.lo), _mm_add_ps (a.hi, b.hi) }; }
inline V multiply (V a, V b) { return { _mm_mul_ps (a.lo, b.lo), _mm_mul_ps (a.hi, b.hi) }; }
inline V maximum (V a, V b) { return { _mm_max_ps (a.lo, b.lo), _mm_max_ps (a.hi, b.hi) }; }

// Sixteen SSE registers hold half as many eight-float vectors.
constexpr int tileVectors3 = 2;
constexpr int tileVectors8 = 1;

constexpr bool hasConvStep4x3 = false;
inline void convStep4x3 (V (&)[4][3], const float*, const float*) {}
constexpr bool hasConvStep3x4 = false;
inline void convStep3x4 (V (&)[3][4], const float*, const float*) {}

#include "a2_fast_kernel_body.inc"
} // namespace baseline

const KernelSet<3>& avx2Kernels3() { return avx2::kernels3; }
const KernelSet<8>& avx2Kernels8() { return avx2::kernels8; }
const KernelSet<3>& baselineKernels3() { return baseline::kernels3; }
const KernelSet<8>& baselineKernels8() { return baseline::kernels8; }
} // namespace nam::wavenet::a2_fast
