// The colour kernels' block form for processors with AVX2 and FMA. This
// source alone is compiled for that instruction set (-mavx2 -mfma,
// /arch:AVX2); it runs only after the processor was asked.

#include "colour_block_stages.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "colour_kernel_block_avx2.cpp must be compiled for AVX2 and FMA"
#endif

namespace velmor::pre::detail
{
void runColourBlockAvx2 (Circuit circuit, const ColourBlockArguments& args) noexcept
{
    ColourBlockStages<velmor::simd::Avx2Float8>::runColourBlock (circuit, args);
}
} // namespace velmor::pre::detail
