#pragma once

// The bodies of the mix bus's kernels (bus_kernels.h), compiled once per
// instruction set: bus_kernels_sse2.cpp and bus_kernels_avx2.cpp include this
// and fill their table. The loops over contiguous arrays are vectorised by the
// compiler for the source's instruction set; each lane does a sample's
// operations in the written order, so every build gives the same bits.

#include "velmor/bus/bus_kernels.h"
#include "character_shaper_steps.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/simd/float8.h"

#include <type_traits>

namespace velmor::bus
{
inline namespace VELMOR_SIMD_TARGET
{
namespace kernels
{
// One group of a radix-2 stage: the sums into a, the twiddled differences into b.
inline void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                         const float* __restrict wc, const float* __restrict ws, int h) noexcept
{
    for (int j = 0; j < h; ++j)
    {
        const float xr = ar[j], xi = ai[j], yr = br[j], yi = bi[j];
        const float dr = xr - yr, di = xi - yi;
        ar[j] = xr + yr;
        ai[j] = xi + yi;
        br[j] = dr * wc[j] - di * ws[j];
        bi[j] = dr * ws[j] + di * wc[j];
    }
}

inline void complexFft (float* re, float* im, int half, const float* stageCos, const float* stageSin) noexcept
{
    const float* wc = stageCos;
    const float* ws = stageSin;

    for (int length = half; length >= 8; length /= 2)
    {
        const int h = length / 2;

        for (int start = 0; start < half; start += length)
            butterflies (re + start, im + start, re + start + h, im + start + h, wc, ws, h);

        wc += h;
        ws += h;
    }

    // The last two stages together: lengths 4 (twiddles 1 and -i) and 2.
    for (int start = 0; start < half; start += 4)
    {
        float* r = re + start;
        float* i = im + start;
        const float a0r = r[0] + r[2], a0i = i[0] + i[2];
        const float a1r = r[1] + r[3], a1i = i[1] + i[3];
        const float b0r = r[0] - r[2], b0i = i[0] - i[2];
        const float b1r = i[1] - i[3], b1i = r[3] - r[1];
        r[0] = a0r + a1r;
        i[0] = a0i + a1i;
        r[1] = a0r - a1r;
        i[1] = a0i - a1i;
        r[2] = b0r + b1r;
        i[2] = b0i + b1i;
        r[3] = b0r - b1r;
        i[3] = b0i - b1i;
    }
}

inline void realSpectrum (const float* __restrict nr, const float* __restrict ni, int half, const float* splitCos,
                          const float* splitSin, float* __restrict real, float* __restrict imaginary) noexcept
{
    // The even samples' spectrum E and the odd samples' O from the complex
    // one Z: E = (Z[k] + conj Z[half - k]) / 2, O = (Z[k] - conj Z[half - k]) / 2i,
    // and X[k] = E + W^k O.
    real[0] = nr[0] + ni[0];
    imaginary[0] = 0.0f;
    real[half] = nr[0] - ni[0];
    imaginary[half] = 0.0f;

    const float* wc = splitCos;
    const float* ws = splitSin;
    for (int k = 1; k < half; ++k)
    {
        const float zkr = nr[k], zki = ni[k];
        const float cr = nr[half - k], ci = -ni[half - k];
        const float er = 0.5f * (zkr + cr), ei = 0.5f * (zki + ci);
        const float odr = 0.5f * (zki - ci), odi = -0.5f * (zkr - cr);
        real[k] = er + (wc[k] * odr - ws[k] * odi);
        imaginary[k] = ei + (wc[k] * odi + ws[k] * odr);
    }
}

inline void halfSpectrum (const float* __restrict real, const float* __restrict imaginary, int half, const float* splitCos,
                          const float* splitSin, float* __restrict zr, float* __restrict zi) noexcept
{
    // Back to Z = E + iO, conjugated so that the forward transform computes
    // the inverse one.
    const float* wc = splitCos;
    const float* ws = splitSin;
    for (int k = 0; k < half; ++k)
    {
        const float xr = real[k], xi = imaginary[k];
        const float yr = real[half - k], yi = -imaginary[half - k];
        const float er = 0.5f * (xr + yr), ei = 0.5f * (xi + yi);
        const float dr = 0.5f * (xr - yr), di = 0.5f * (xi - yi);
        const float odr = dr * wc[k] + di * ws[k];
        const float odi = di * wc[k] - dr * ws[k];
        zr[k] = er - odi;
        zi[k] = -(ei + odr);
    }
}

inline void spectrumMultiplyAdd (const float* a, const float* b, float* accumulator, int bins, int stride) noexcept
{
    const float* __restrict ar = a;
    const float* __restrict ai = a + stride;
    const float* __restrict br = b;
    const float* __restrict bi = b + stride;
    float* __restrict cr = accumulator;
    float* __restrict ci = accumulator + stride;

    for (int k = 0; k < bins; ++k)
    {
        cr[k] = (cr[k] + ar[k] * br[k]) - ai[k] * bi[k];
        ci[k] = (ci[k] + ar[k] * bi[k]) + ai[k] * br[k];
    }
}

// Four vectors of outputs under way at once; each lane does the scalar sum's
// operations in the scalar sum's order (a multiplication, then an addition).
template <typename B>
int pairSums (const float* x, int span, const float* taps, int tapCount, int count, float* out) noexcept
{
    constexpr int group = 4 * B::lanes;
    int l = 0;
    for (; l + group <= count; l += group)
    {
        auto sum0 = B::splat (0.0f), sum1 = sum0, sum2 = sum0, sum3 = sum0;
        const float* near = x + l;
        const float* far = x + l + span;

        for (int m = 0; m < tapCount; ++m)
        {
            const auto tap = B::splat (taps[m]);
            sum0 = B::add (sum0, B::mul (B::add (B::load (near + m), B::load (far - m)), tap));
            sum1 = B::add (sum1, B::mul (B::add (B::load (near + m + B::lanes), B::load (far - m + B::lanes)), tap));
            sum2 = B::add (sum2, B::mul (B::add (B::load (near + m + 2 * B::lanes), B::load (far - m + 2 * B::lanes)), tap));
            sum3 = B::add (sum3, B::mul (B::add (B::load (near + m + 3 * B::lanes), B::load (far - m + 3 * B::lanes)), tap));
        }

        B::store (out + l, sum0);
        B::store (out + l + B::lanes, sum1);
        B::store (out + l + 2 * B::lanes, sum2);
        B::store (out + l + 3 * B::lanes, sum3);
    }
    return l;
}

inline void shaperCurveArguments (float* __restrict x, float* __restrict curve, int n, const ShaperParams& P,
                                  const float* __restrict breathe) noexcept
{
    // One NaN would otherwise stay in the slew state and silence the channel for good.
    for (int i = 0; i < n; ++i)
        x[i] = sanitiseSample (x[i]);

    if (breathe == nullptr)
        for (int i = 0; i < n; ++i)
            curve[i] = shaper_steps::curveArgument (x[i], P, 1.0f);
    else
        for (int i = 0; i < n; ++i)
            curve[i] = shaper_steps::curveArgument (x[i], P, breathe[i]);
}

inline void shaperCurveOutputs (float* __restrict curve, int n, const ShaperParams& P, const float* __restrict breathe) noexcept
{
    if (breathe == nullptr)
        for (int i = 0; i < n; ++i)
            curve[i] = shaper_steps::curveOutput (curve[i], P, 1.0f);
    else
        for (int i = 0; i < n; ++i)
            curve[i] = shaper_steps::curveOutput (curve[i], P, breathe[i]);
}

inline void shaperMix (float* __restrict x, const float* __restrict curve, const float* __restrict slewed,
                       const float* __restrict difference, int n, const ShaperParams& P) noexcept
{
    // One half of the character blend throughout, so the lanes need no branch.
    const float c = shaper_steps::clampedCharacter (P);
    const auto run = [&] (auto openToIron)
    {
        for (int i = 0; i < n; ++i)
            x[i] = shaper_steps::mixOnHalf<decltype (openToIron)::value> (x[i], curve[i], slewed[i], difference[i], c, P);
    };

    if (c <= 1.0f)
        run (std::true_type {});
    else
        run (std::false_type {});
}

template <typename B>
constexpr BusKernels table() noexcept
{
    return { &complexFft, &realSpectrum, &halfSpectrum, &spectrumMultiplyAdd, &pairSums<B>,
             &shaperCurveArguments, &shaperCurveOutputs, &shaperMix };
}
} // namespace kernels
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::bus
