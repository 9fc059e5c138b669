// The stereo oversampler's x8 cascade for processors with AVX2. This source
// alone is compiled for that instruction set (-mavx2 -mfma, /arch:AVX2); it
// runs only after the processor was asked. Two allpass sections share one
// register; it multiplies and adds as the baseline does (no contraction into
// fused multiply-adds).

#include "stereo_half_band_eight_times_kernel.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "stereo_half_band_eight_times_avx2.cpp must be compiled for AVX2"
#endif

namespace velmor::pre::detail
{
void upEightTimesAvx2 (const EightTimesStages& up, const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    upEightTimes<HalvesAvx2> (up, left, right, outLeft, outRight, n);
}

void downEightTimesAvx2 (const EightTimesStages& down, const EightTimesDelays& delays, const EightTimesCompensation& compensation,
                         const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept
{
    downEightTimes<HalvesAvx2> (down, delays, compensation, inLeft, inRight, left, right, n);
}
} // namespace velmor::pre::detail
