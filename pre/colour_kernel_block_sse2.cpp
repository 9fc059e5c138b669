// The colour kernels' block form for every x86-64 processor (SSE2).

#include "colour_block_stages.h"

namespace velmor::pre::detail
{
void runColourBlockBaseline (Circuit circuit, const ColourBlockArguments& args) noexcept
{
    ColourBlockStages<velmor::simd::Sse2Float8>::runColourBlock (circuit, args);
}
} // namespace velmor::pre::detail
