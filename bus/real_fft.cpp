#include "bus/real_fft.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

void RealFft::prepare (int order)
{
    order = std::clamp (order, 3, 16);
    size = 1 << order;
    half = size / 2;

    const int bits = order - 1;
    bitReversed.assign (static_cast<size_t> (half), 0);
    for (int k = 0; k < half; ++k)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((k >> b) & 1) << (bits - 1 - b);
        bitReversed[static_cast<size_t> (k)] = reversed;
    }

    stageCos.clear();
    stageSin.clear();
    for (int length = half; length >= 8; length /= 2)
        for (int j = 0; j < length / 2; ++j)
        {
            const double angle = -twoPi * j / length;
            stageCos.push_back (static_cast<float> (std::cos (angle)));
            stageSin.push_back (static_cast<float> (std::sin (angle)));
        }

    splitCos.resize (static_cast<size_t> (half));
    splitSin.resize (static_cast<size_t> (half));
    for (int k = 0; k < half; ++k)
    {
        const double angle = -twoPi * k / size;
        splitCos[static_cast<size_t> (k)] = static_cast<float> (std::cos (angle));
        splitSin[static_cast<size_t> (k)] = static_cast<float> (std::sin (angle));
    }

    for (auto* work : { &workRe, &workIm, &naturalRe, &naturalIm })
        work->assign (static_cast<size_t> (half), 0.0f);
}

void RealFft::complexForward (float* re, float* im) const noexcept
{
    // Radix-2 decimation in frequency down to groups of four; each inner loop
    // runs over contiguous samples and one contiguous twiddle table.
    const float* wc = stageCos.data();
    const float* ws = stageSin.data();

    for (int length = half; length >= 8; length /= 2)
    {
        const int h = length / 2;

        for (int start = 0; start < half; start += length)
        {
            float* __restrict ar = re + start;
            float* __restrict ai = im + start;
            float* __restrict br = ar + h;
            float* __restrict bi = ai + h;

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

void RealFft::forward (const float* input, float* real, float* imaginary) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();

    for (int n = 0; n < half; ++n)
    {
        zr[n] = input[2 * n];
        zi[n] = input[2 * n + 1];
    }

    complexForward (zr, zi);

    float* __restrict nr = naturalRe.data();
    float* __restrict ni = naturalIm.data();
    for (int k = 0; k < half; ++k)
    {
        const auto from = bitReversed[static_cast<size_t> (k)];
        nr[k] = zr[from];
        ni[k] = zi[from];
    }

    // The even samples' spectrum E and the odd samples' O from the complex
    // one Z: E = (Z[k] + conj Z[half - k]) / 2, O = (Z[k] - conj Z[half - k]) / 2i,
    // and X[k] = E + W^k O.
    real[0] = nr[0] + ni[0];
    imaginary[0] = 0.0f;
    real[half] = nr[0] - ni[0];
    imaginary[half] = 0.0f;

    const float* wc = splitCos.data();
    const float* ws = splitSin.data();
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

void RealFft::inverse (const float* real, const float* imaginary, float* output) noexcept
{
    float* __restrict zr = workRe.data();
    float* __restrict zi = workIm.data();
    const float* wc = splitCos.data();
    const float* ws = splitSin.data();

    // Back to Z = E + iO, conjugated so that the forward transform computes
    // the inverse one.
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

    complexForward (zr, zi);

    const float scale = 1.0f / static_cast<float> (half);
    for (int n = 0; n < half; ++n)
    {
        const auto from = bitReversed[static_cast<size_t> (n)];
        output[2 * n] = zr[from] * scale;
        output[2 * n + 1] = -zi[from] * scale;
    }
}
} // namespace velmor::bus
