// The phase FIR's convolution for every x86-64 processor (SSE2).

#include "velmor/pre/oversampler_phase_fir.h"
#include "oversampler_phase_fir_kernel.h"

namespace velmor::pre::detail
{
void convolvePhaseFirBaseline (const float* taps, const float* history, float* out, int n) noexcept
{
    convolvePhaseFir<velmor::simd::Sse2Float8, OversamplerPhaseFir::numTaps> (taps, history, out, n);
}
} // namespace velmor::pre::detail
