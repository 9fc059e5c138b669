// The fast WaveNet's kernels for every x86-64 processor (SSE2).
#include "a2_fast_kernel_templates.h"

namespace nam::wavenet::a2_fast
{
inline namespace VELMOR_SIMD_TARGET
{
namespace
{
struct Sse2Backend : velmor::simd::Sse2Float8, NoHandScheduledSteps
{
    // Sixteen SSE registers hold half as many eight-float vectors.
    static constexpr int tileVectors3 = 2;
    static constexpr int tileVectors8 = 1;
};
} // namespace
} // namespace VELMOR_SIMD_TARGET

const KernelSet<3>& baselineKernels3() { return A2Kernels<Sse2Backend>::kernels3(); }
const KernelSet<8>& baselineKernels8() { return A2Kernels<Sse2Backend>::kernels8(); }
} // namespace nam::wavenet::a2_fast
