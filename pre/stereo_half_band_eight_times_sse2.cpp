// The stereo oversampler's x8 cascade for every x86-64 processor (SSE2).

#include "stereo_half_band_eight_times_kernel.h"

namespace velmor::pre::detail
{
// Instantiates the shared x8 up kernel with the SSE2 half-width type; the oversampler calls it
// whenever its AVX2 cascade is not selected.
void upEightTimesBaseline (const EightTimesStages& up, const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    upEightTimes<HalvesSse2> (up, left, right, outLeft, outRight, n);
}

// The same for the down direction, with the per-stage carried delays and the fractional-delay
// compensation passed through unchanged.
void downEightTimesBaseline (const EightTimesStages& down, const EightTimesDelays& delays, const EightTimesCompensation& compensation,
                             const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept
{
    downEightTimes<HalvesSse2> (down, delays, compensation, inLeft, inRight, left, right, n);
}
} // namespace velmor::pre::detail
