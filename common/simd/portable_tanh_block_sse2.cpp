// portable::tanh four at a time for every x86-64 processor (SSE2).

#include "velmor/common/portable_tanh_block.h"
#include "portable_tanh_kernel.h"

namespace velmor::portable::detail
{
int tanhBlockBaseline (const float* in, float* out, int n) noexcept
{
    return velmor::simd::PortableTanhKernel<velmor::simd::Sse2Double4>::run (in, out, n);
}
} // namespace velmor::portable::detail
