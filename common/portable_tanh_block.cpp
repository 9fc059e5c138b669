/*
 * Applies portable tanh to a block: the AVX2 or SSE2 kernel, chosen by the processor's features,
 * does whole groups of four, and the scalar function does the rest.
 */
#include "velmor/common/portable_tanh_block.h"

#include "velmor/common/cpu_features.h"
#include "velmor/common/portable_math.h"

namespace velmor::portable
{
bool tanhBlockUsesAvx2() noexcept
{
    return cpuHasAvx2AndFma();
}

void tanhBlock (const float* in, float* out, int n) noexcept
{
    int done = tanhBlockUsesAvx2() ? detail::tanhBlockAvx2 (in, out, n) : detail::tanhBlockBaseline (in, out, n);

    for (; done < n; ++done)
        out[done] = tanh (in[done]);
}
} // namespace velmor::portable
