// The phase FIR's convolution for processors with AVX2. This source alone is
// compiled for that instruction set (-mavx2 -mfma, /arch:AVX2); it runs only
// after the processor was asked. It multiplies and adds as the baseline does
// (no contraction into fused multiply-adds), eight outputs to a register.

#include "velmor/pre/oversampler_phase_fir.h"
#include "oversampler_phase_fir_kernel.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "oversampler_phase_fir_avx2.cpp must be compiled for AVX2"
#endif

namespace velmor::pre::detail
{
void convolvePhaseFirAvx2 (const float* taps, const float* history, float* out, int n) noexcept
{
    convolvePhaseFir<velmor::simd::Avx2Float8, OversamplerPhaseFir::numTaps> (taps, history, out, n);
}
} // namespace velmor::pre::detail
