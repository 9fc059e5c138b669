// The fast WaveNet's kernels for processors with AVX-512. This source alone
// is compiled for that instruction set (-mavx512f, /arch:AVX512); the model
// runs it only after asking the processor. Sixteen samples to a vector and
// thirty-two registers: the twelve accumulators of an eight-channel step and
// its operands fit without hand scheduling, and one tile of three vectors is
// a whole pass.
#include "a2_fast_kernel_templates.h"

#include "velmor/common/simd/float16.h"

#if ! VELMOR_SIMD_HAS_AVX512
#error "a2_fast_kernels_avx512.cpp must be compiled for AVX-512"
#endif

namespace nam::wavenet::a2_fast
{
inline namespace VELMOR_SIMD_TARGET
{
namespace
{
struct Avx512Backend : velmor::simd::Avx512Float16, NoHandScheduledSteps
{
    using V = velmor::simd::Avx512Float16::V;
    // Vectors per tile: 48 samples, a whole pass.
    static constexpr int tileVectors3 = 3;
    static constexpr int tileVectors8 = 3;
};
} // namespace
} // namespace VELMOR_SIMD_TARGET

const KernelSet<3>& avx512Kernels3() { return A2Kernels<Avx512Backend>::kernels3(); }
const KernelSet<8>& avx512Kernels8() { return A2Kernels<Avx512Backend>::kernels8(); }
} // namespace nam::wavenet::a2_fast
