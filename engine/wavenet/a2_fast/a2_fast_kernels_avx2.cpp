// The fast WaveNet's kernels for processors with AVX2 and FMA. This source
// alone is compiled for that instruction set (-mavx2 -mfma, /arch:AVX2); the
// model runs it only after asking the processor.
#include "a2_fast_kernel_templates.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "a2_fast_kernels_avx2.cpp must be compiled for AVX2 and FMA"
#endif

// With GCC on x86-64 one step of the eight-channel convolution is scheduled
// by hand: given the same step as intrinsics, GCC's register allocator spills
// and reloads weights where the twelve accumulators and four operands fit the
// sixteen registers exactly, and the eight-channel models drop from about 80
// to about 50 % of the multiply-add peak. (The three-channel step gains
// nothing by hand and is left to the compiler.) Every other compiler, and a
// build that defines VELMOR_A2_INTRINSIC_STEPS, takes the intrinsic form,
// which computes the same.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(VELMOR_A2_INTRINSIC_STEPS)
#define VELMOR_A2_HAND_SCHEDULED_STEPS 1
#else
#define VELMOR_A2_HAND_SCHEDULED_STEPS 0
#endif

namespace nam::wavenet::a2_fast
{
inline namespace VELMOR_SIMD_TARGET
{
namespace
{
#if VELMOR_A2_HAND_SCHEDULED_STEPS
struct HandScheduledSteps : NoHandScheduledSteps
{
    using V = __m256;

    // One input channel of one tap for four outputs by three vectors of time: the
    // twelve accumulators and the four operands fill the sixteen registers
    // exactly, which the compiler's allocator does not manage on its own; it
    // spills and reloads weights instead.
    static constexpr bool hasConvStep4x3 = true;
    static void convStep4x3 (V (&acc)[4][3], const float* x, const float* w) noexcept
    {
        asm ("vmovups (%[x]), %%ymm12\n\t"
             "vmovups 32(%[x]), %%ymm13\n\t"
             "vmovups 64(%[x]), %%ymm14\n\t"
             "vbroadcastss (%[w]), %%ymm15\n\t"
             "vfmadd231ps %%ymm15, %%ymm12, %[a00]\n\t"
             "vfmadd231ps %%ymm15, %%ymm13, %[a01]\n\t"
             "vfmadd231ps %%ymm15, %%ymm14, %[a02]\n\t"
             "vbroadcastss 4(%[w]), %%ymm15\n\t"
             "vfmadd231ps %%ymm15, %%ymm12, %[a10]\n\t"
             "vfmadd231ps %%ymm15, %%ymm13, %[a11]\n\t"
             "vfmadd231ps %%ymm15, %%ymm14, %[a12]\n\t"
             "vbroadcastss 8(%[w]), %%ymm15\n\t"
             "vfmadd231ps %%ymm15, %%ymm12, %[a20]\n\t"
             "vfmadd231ps %%ymm15, %%ymm13, %[a21]\n\t"
             "vfmadd231ps %%ymm15, %%ymm14, %[a22]\n\t"
             "vbroadcastss 12(%[w]), %%ymm15\n\t"
             "vfmadd231ps %%ymm15, %%ymm12, %[a30]\n\t"
             "vfmadd231ps %%ymm15, %%ymm13, %[a31]\n\t"
             "vfmadd231ps %%ymm15, %%ymm14, %[a32]"
             : [a00] "+x"(acc[0][0]), [a01] "+x"(acc[0][1]), [a02] "+x"(acc[0][2]),
               [a10] "+x"(acc[1][0]), [a11] "+x"(acc[1][1]), [a12] "+x"(acc[1][2]),
               [a20] "+x"(acc[2][0]), [a21] "+x"(acc[2][1]), [a22] "+x"(acc[2][2]),
               [a30] "+x"(acc[3][0]), [a31] "+x"(acc[3][1]), [a32] "+x"(acc[3][2])
             : [x] "r"(x), [w] "r"(w), "m"(*reinterpret_cast<const float (*)[24]> (x)),
               "m"(*reinterpret_cast<const float (*)[4]> (w))
             : "xmm12", "xmm13", "xmm14", "xmm15");
    }
};
#else
using HandScheduledSteps = NoHandScheduledSteps;
#endif

struct Avx2Backend : velmor::simd::Avx2Float8, HandScheduledSteps
{
    using V = velmor::simd::Avx2Float8::V;
    // Vectors per tile: twelve accumulators and their operands in sixteen registers.
    static constexpr int tileVectors3 = 4;
    static constexpr int tileVectors8 = 3;
};
} // namespace
} // namespace VELMOR_SIMD_TARGET

const KernelSet<3>& avx2Kernels3() { return A2Kernels<Avx2Backend>::kernels3(); }
const KernelSet<8>& avx2Kernels8() { return A2Kernels<Avx2Backend>::kernels8(); }
} // namespace nam::wavenet::a2_fast
