// portable::tanh four at a time for processors with AVX2. This source alone
// is compiled for that instruction set (-mavx2 -mfma, /arch:AVX2); it runs
// only after the processor was asked.

#include "velmor/common/portable_tanh_block.h"
#include "portable_tanh_kernel.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "portable_tanh_block_avx2.cpp must be compiled for AVX2"
#endif

namespace velmor::portable::detail
{
int tanhBlockAvx2 (const float* in, float* out, int n) noexcept
{
    return velmor::simd::PortableTanhKernel<velmor::simd::Avx2Double4>::run (in, out, n);
}
} // namespace velmor::portable::detail
