#include "velmor/pre/stereo_biquad_cascade.h"

#include <emmintrin.h>

#include <limits>

namespace velmor::pre
{
namespace
{
// One section's coefficients, each in both lanes.
struct SectionCoefficients
{
    __m128d b0, b1, b2, a1, a2;
};

// Bit n set where float lane n holds a finite value (NaN compares false).
int finiteFloatLanes (__m128 y) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), y);
    return _mm_movemask_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())));
}

// All ones in lane n where bit n of `lanes` is set, zero elsewhere.
__m128d laneMask (int lanes) noexcept
{
    return _mm_castsi128_pd (_mm_set_epi64x ((lanes & 2) != 0 ? -1 : 0, (lanes & 1) != 0 ? -1 : 0));
}
} // namespace

void StereoBiquadCascade::reset() noexcept
{
    state1 = {};
    state2 = {};
}

void StereoBiquadCascade::resetChannel (int channel) noexcept
{
    for (size_t s = 0; s < maxSections; ++s)
    {
        state1[s][static_cast<size_t> (channel)] = 0.0;
        state2[s][static_cast<size_t> (channel)] = 0.0;
    }
}

void StereoBiquadCascade::process (float* left, float* right, int numSamples, int sectionsInUse) noexcept
{
    // One loop per section count, so the sections' coefficients and states
    // stay in registers for the whole block.
    switch (sectionsInUse)
    {
        case 1: processSections<1> (left, right, numSamples); break;
        case 2: processSections<2> (left, right, numSamples); break;
        case 3: processSections<3> (left, right, numSamples); break;
        case 4: processSections<4> (left, right, numSamples); break;
        default: break; // no sections: the signal passes unchanged
    }
}

template <int numSections>
void StereoBiquadCascade::processSections (float* left, float* right, int numSamples) noexcept
{
    static_assert (numSections >= 1 && numSections <= maxSections);

    const bool stereo = right != nullptr;
    const int lanesInUse = stereo ? 0b11 : 0b01;

    // In mono the right lane runs on silence from a silent state and is
    // never stored, so the right channel's state stays as it was.
    const __m128d kept = laneMask (lanesInUse);

    SectionCoefficients c[numSections];
    __m128d s1[numSections];
    __m128d s2[numSections];
    for (size_t s = 0; s < numSections; ++s)
    {
        const auto& k = sections[s];
        c[s] = { _mm_set1_pd (k.b0), _mm_set1_pd (k.b1), _mm_set1_pd (k.b2), _mm_set1_pd (k.a1), _mm_set1_pd (k.a2) };
        s1[s] = _mm_and_pd (_mm_load_pd (state1[s].data()), kept);
        s2[s] = _mm_and_pd (_mm_load_pd (state2[s].data()), kept);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        __m128d x = _mm_setr_pd (static_cast<double> (left[i]), stereo ? static_cast<double> (right[i]) : 0.0);

        // out = b0 x + s1;  s1 = (b1 x - a1 out) + s2;  s2 = b2 x - a2 out,
        // rounded after every operation, never fused.
        for (size_t s = 0; s < numSections; ++s)
        {
            const __m128d out = _mm_add_pd (_mm_mul_pd (c[s].b0, x), s1[s]);
            s1[s] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c[s].b1, x), _mm_mul_pd (c[s].a1, out)), s2[s]);
            s2[s] = _mm_sub_pd (_mm_mul_pd (c[s].b2, x), _mm_mul_pd (c[s].a2, out));
            x = out;
        }

        const __m128 y = _mm_cvtpd_ps (x);
        const int finite = finiteFloatLanes (y) & lanesInUse;
        left[i] = (finite & 1) != 0 ? _mm_cvtss_f32 (y) : 0.0f;
        if (stereo)
            right[i] = (finite & 2) != 0 ? _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1)) : 0.0f;

        if (finite == lanesInUse)
            continue;

        // A channel whose output is not finite starts again from silence in
        // every section: those in use here, where they live in registers
        // until the block ends, and those beyond in the stored state.
        const __m128d survivors = laneMask (finite);
        for (size_t s = 0; s < numSections; ++s)
        {
            s1[s] = _mm_and_pd (s1[s], survivors);
            s2[s] = _mm_and_pd (s2[s], survivors);
        }
        for (int channel = 0; channel < 2; ++channel)
            if ((lanesInUse & ~finite & (1 << channel)) != 0)
                resetChannel (channel);
    }

    for (size_t s = 0; s < numSections; ++s)
    {
        if (stereo)
        {
            _mm_store_pd (state1[s].data(), s1[s]);
            _mm_store_pd (state2[s].data(), s2[s]);
        }
        else
        {
            _mm_storel_pd (state1[s].data(), s1[s]);
            _mm_storel_pd (state2[s].data(), s2[s]);
        }
    }
}
} // namespace velmor::pre
