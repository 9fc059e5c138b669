#pragma once

// The colour kernels' block form, part 1 of 4: the scalar rules in vector
// form, eight samples at a time, over a vector back-end (velmor/common/simd/float8.h).
// Table reads load four rows by index and transpose them into columns (the
// Hermite tables as segments whose cubic coefficients were worked out at
// load time, in float, exactly as the per-sample lookups work them out); where
// a curve is computed instead of read from its table (the dB conversions
// inside their table ranges, tanh) the result stays within a few float ulps
// of the per-sample kernels' (about 1e-6 relative at the output). Rare cases
// (amplitudes outside the tables' ranges, below a power curve's first step,
// denormal envelopes) fall back to the scalar rules for the lanes that need
// them. Only the instruction sets' kernel sources include these headers.

#include "colour_tables.h"

#include "velmor/common/simd/float8.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmor::pre::detail
{
inline namespace VELMOR_SIMD_TARGET
{
template <typename S>
struct ColourPrimitives
{
    VELMOR_SIMD_OPERATIONS (S);

    //==============================================================================
    // Scalar semantics in vector form.

    // maxf / std::max (a, b): a < b ? b : a, so a NaN a stays.
    static V maxOf (V a, V b) noexcept { return maximum (b, a); }
    static V clampOf (V x, float lo, float hi) noexcept { return minimum (splat (hi), maximum (splat (lo), x)); }

    static V smoothOf (V x) noexcept
    {
        x = clampOf (x, 0.0f, 1.0f);
        return mul (mul (x, x), sub (splat (3.0f), mul (splat (2.0f), x)));
    }

    // -x exactly, signed zeros included.
    static V negate (V x) noexcept { return sub (splat (-0.0f), x); }

    static V absOf (V x) noexcept { return bitAnd (x, splat (std::bit_cast<float> (0x7fffffffu))); }
    static V isFiniteMask (V x) noexcept { return cmple (absOf (x), splat (std::numeric_limits<float>::max())); }
    static V finiteOrZero (V x) noexcept { return select (isFiniteMask (x), x, splat (0.0f)); }

    //==============================================================================
    // Table reads: four rows loaded by index, transposed into columns.

    // Each lane's segment {value, slope, c2, c3} of a Hermite table, as four
    // columns. Lanes j and j + 4 are read into the two halves of one row
    // first, so one transpose of the halves yields all eight columns.
    static void gatherSegments (const HermiteSegment* table, const int* index, V& value, V& slope, V& c2, V& c3) noexcept
    {
        gatherRowsOfFour (&table[0].value, index, value, slope, c2, c3);
    }

    // Rows of four floats (16-byte aligned) by index, as four columns.
    static void gatherRowsOfFour (const float* base, const int* index, V& c0, V& c1, V& c2, V& c3) noexcept
    {
        auto row = [base, index] (int j) { return combine (_mm_load_ps (base + 4 * index[j]), _mm_load_ps (base + 4 * index[j + 4])); };
        c0 = row (0);
        c1 = row (1);
        c2 = row (2);
        c3 = row (3);
        transposeHalves (c0, c1, c2, c3);
    }

    // p[0] and p[1] into the low lanes, the high lanes zero. The pair is only
    // float-aligned, so it is read as 64 unaligned bits, never through a double.
    static __m128 loadTwo (const float* p) noexcept
    {
        return _mm_castsi128_ps (_mm_loadu_si64 (p));
    }

    static void gatherPairs4 (const float* table, const int* index, __m128& lo, __m128& hi) noexcept
    {
        const __m128 p01 = _mm_movelh_ps (loadTwo (table + index[0]), loadTwo (table + index[1]));
        const __m128 p23 = _mm_movelh_ps (loadTwo (table + index[2]), loadTwo (table + index[3]));
        lo = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        hi = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
    }

    // table[index] and table[index + 1] per lane.
    static void gatherPair (const float* table, const int* index, V& lo, V& hi) noexcept
    {
        __m128 l0, h0, l1, h1;
        gatherPairs4 (table, index, l0, h0);
        gatherPairs4 (table, index + 4, l1, h1);
        lo = combine (l0, l1);
        hi = combine (h0, h1);
    }

    // The segment's cubic at f: value + f (slope + f (c2 + f c3)).
    static V hermiteAt (const HermiteSegment* table, const int* index, V f) noexcept
    {
        V value, slope, c2, c3;
        gatherSegments (table, index, value, slope, c2, c3);
        return multiplyAdd (f, multiplyAdd (f, multiplyAdd (f, c3, c2), slope), value);
    }

    // Where x falls in a harmonic table: the row of each lane (in index) and
    // the fraction past it.
    static V harmonicPosition (V x, int* index) noexcept
    {
        x = select (cmpgt (x, splat (-1.0f)), select (cmplt (x, splat (1.0f)), x, splat (1.0f)), splat (-1.0f));
        const V u = mul (add (x, splat (1.0f)), splat (8192.0f));
        const V i = truncateToIndex (minimum (u, splat (static_cast<float> (harmonicTableSteps - 1))), index);
        return sub (u, i);
    }

    // lookupHermite on eight lanes.
    static V harmonicOf (const HermiteSegment* table, V x) noexcept
    {
        alignas (32) int index[8];
        const V f = harmonicPosition (x, index);
        return hermiteAt (table, index, f);
    }

    // lookupHermite of two tables at the same x, the position found once.
    static void harmonicPairOf (const HermiteSegment* first, const HermiteSegment* second, V x, V& a, V& b) noexcept
    {
        alignas (32) int index[8];
        const V f = harmonicPosition (x, index);
        a = hermiteAt (first, index, f);
        b = hermiteAt (second, index, f);
    }

    // lookupPowerCurve on eight lanes; x^p by pow for the lanes below the first step.
    static V powerCurveOf (PowerCurve curve, V x) noexcept
    {
        const auto& table = powerCurveTable (curve);
        constexpr float firstStep = 1.0f / static_cast<float> (powerCurveTableSteps);
        const V positive = cmpgt (x, splat (0.0f));
        const V atLeastOne = cmpge (x, splat (1.0f));
        const V inTable = bitAnd (cmpge (x, splat (firstStep)), cmplt (x, splat (1.0f)));

        // A curve resting at either end (0 below, 1 from 1 on: a quiet or a
        // fully driven stage) needs no table read.
        if (laneMask (bitOr (inTable, bitAnd (positive, cmplt (x, splat (firstStep))))) == 0)
            return select (atLeastOne, splat (1.0f), splat (0.0f));

        const V u = mul (select (inTable, x, splat (0.5f)), splat (static_cast<float> (powerCurveTableSteps)));
        alignas (32) int index[8];
        const V i = truncateToIndex (minimum (u, splat (static_cast<float> (powerCurveTableSteps - 1))), index);
        V result = hermiteAt (powerCurveSegments (curve), index, sub (u, i));
        result = select (atLeastOne, splat (1.0f), result);
        result = select (positive, result, splat (0.0f));

        const int belowFirstStep = laneMask (bitAnd (positive, cmplt (x, splat (firstStep))));
        if (belowFirstStep != 0)
        {
            alignas (32) float xs[8], rs[8];
            store (xs, x);
            store (rs, result);
            for (int j = 0; j < 8; ++j)
                if ((belowFirstStep >> j) & 1)
                    rs[j] = std::pow (xs[j], table.exponent);
            result = load (rs);
        }
        return result;
    }

    // interpolateTable on eight lanes over a table padded with its last entry
    // repeated, so entry i + 1 is always there and equals entry i at the end.
    template <size_t N>
    static V interpolateOf (const std::array<float, N + 1>& padded, V x) noexcept
    {
        constexpr float last = static_cast<float> (N - 1);
        const V above = cmpgt (x, splat (0.0f)), below = cmplt (x, splat (last));
        // Every lane at the same end of the table (NaN counts as the low end):
        // that entry, exactly.
        if (laneMask (above) == 0)
            return splat (padded[0]);
        if (laneMask (cmpge (x, splat (last))) == 0xff)
            return splat (padded[N - 1]);
        x = select (above, select (below, x, splat (last)), splat (0.0f));
        alignas (32) int index[8];
        const V i = truncateToIndex (x, index);
        V lo, hi;
        gatherPair (padded.data(), index, lo, hi);
        return multiplyAdd (sub (hi, lo), sub (x, i), lo);
    }

    // interpolateOf of two tables at the same x, from their paired entries.
    template <size_t N>
    static void interpolatePairOf (const std::array<InterpolationPairEntry, N>& table, V x, V& first, V& second) noexcept
    {
        constexpr float last = static_cast<float> (N - 1);
        const V above = cmpgt (x, splat (0.0f)), below = cmplt (x, splat (last));
        if (laneMask (above) == 0)
        {
            first = splat (table[0].first);
            second = splat (table[0].second);
            return;
        }
        if (laneMask (cmpge (x, splat (last))) == 0xff)
        {
            first = splat (table[N - 1].first);
            second = splat (table[N - 1].second);
            return;
        }
        x = select (above, select (below, x, splat (last)), splat (0.0f));
        alignas (32) int index[8];
        const V f = sub (x, truncateToIndex (x, index));
        V firstValue, firstStep, secondValue, secondStep;
        gatherRowsOfFour (&table[0].first, index, firstValue, firstStep, secondValue, secondStep);
        first = multiplyAdd (firstStep, f, firstValue);
        second = multiplyAdd (secondStep, f, secondValue);
    }

    // Natural logarithm of a mantissa m in [1, 2) (range-reduced to
    // [sqrt(1/2), sqrt(2)) with the octave returned in `octave`), within about
    // one float ulp.
    static V logMantissa (V m, V& octave) noexcept
    {
        const V high = cmpgt (m, splat (1.41421356f));
        octave = select (high, splat (1.0f), splat (0.0f));
        const V x = sub (select (high, mul (m, splat (0.5f)), m), splat (1.0f));
        const V z = mul (x, x);
        V p = splat (7.0376836292e-2f);
        p = multiplyAdd (p, x, splat (-1.1514610310e-1f));
        p = multiplyAdd (p, x, splat (1.1676998740e-1f));
        p = multiplyAdd (p, x, splat (-1.2420140846e-1f));
        p = multiplyAdd (p, x, splat (1.4249322787e-1f));
        p = multiplyAdd (p, x, splat (-1.6668057665e-1f));
        p = multiplyAdd (p, x, splat (2.0000714765e-1f));
        p = multiplyAdd (p, x, splat (-2.4999993993e-1f));
        p = multiplyAdd (p, x, splat (3.3333331174e-1f));
        return add (x, multiplyAdd (mul (x, z), p, mul (splat (-0.5f), z)));
    }

    // linearToDecibels on eight lanes. The table of 20 log10 (1 + i/2048) with
    // linear interpolation is within 3e-7 dB of the exact curve; the mantissa's
    // logarithm computed directly is as close and needs no table reads. The
    // octaves count 6.0206 dB each, as in the table form.
    static V decibelsOf (V a, float floor) noexcept
    {
        const V positive = cmpgt (a, splat (0.0f));
        const V normal = bitAnd (cmpge (a, splat (std::numeric_limits<float>::min())), cmple (a, splat (std::numeric_limits<float>::max())));

        V exponent, mantissa, octave;
        decompose (a, exponent, mantissa);
        const V logM = logMantissa (mantissa, octave);
        V result = multiplyAdd (splat (8.6858896381f), logM, mul (splat (6.0206f), add (exponent, octave)));
        result = maximum (splat (floor), result);
        result = select (positive, result, splat (floor));

        const int slow = laneMask (bitAnd (positive, select (normal, splat (0.0f), positive)));
        if (slow != 0)
        {
            alignas (32) float as[8], rs[8];
            store (as, a);
            store (rs, result);
            for (int j = 0; j < 8; ++j)
                if ((slow >> j) & 1)
                    rs[j] = linearToDecibelsSlow (as[j], floor);
            result = load (rs);
        }
        return result;
    }

    // decibelsToLinear on eight lanes. Inside -6..0 dB the table of
    // 10^(-0.3 i/2048) with linear interpolation is within 2e-8 of the exact
    // curve; 2^y computed directly (y = dB log2 (10) / 20 in -1..0) is within
    // two float ulps and needs no table reads. Elsewhere the scalar rule.
    static V gainOf (V decibels) noexcept
    {
        // 0 dB on every lane (an extra gain resting at unity) is 1 exactly.
        if (laneMask (bitAnd (cmpge (decibels, splat (0.0f)), cmple (decibels, splat (0.0f)))) == 0xff)
            return splat (1.0f);

        const V inTable = bitAnd (cmpge (decibels, splat (-6.0f)), cmple (decibels, splat (0.0f)));
        const V y = mul (select (inTable, decibels, splat (0.0f)), splat (0.16609640474f));
        const V lowerOctave = cmplt (y, splat (-0.5f));
        const V f = select (lowerOctave, add (y, splat (1.0f)), y); // -0.5..0.5, exact
        V p = splat (1.535336188319500e-4f);
        p = multiplyAdd (p, f, splat (1.339887440266574e-3f));
        p = multiplyAdd (p, f, splat (9.618437357674640e-3f));
        p = multiplyAdd (p, f, splat (5.550332471162809e-2f));
        p = multiplyAdd (p, f, splat (2.402264791363012e-1f));
        p = multiplyAdd (p, f, splat (6.931472028550421e-1f));
        V result = multiplyAdd (p, f, splat (1.0f));
        result = select (lowerOctave, mul (result, splat (0.5f)), result);

        const int outside = laneMask (select (inTable, splat (0.0f), splat (std::bit_cast<float> (0xffffffffu))));
        if (outside != 0)
        {
            alignas (32) float ds[8], rs[8];
            store (ds, decibels);
            store (rs, result);
            for (int j = 0; j < 8; ++j)
                if ((outside >> j) & 1)
                    rs[j] = decibelsToLinearScalar (ds[j]);
            result = load (rs);
        }
        return result;
    }


    static V t2Of (V t) noexcept { return sub (mul (mul (splat (2.0f), t), t), splat (1.0f)); }
    static V t3Of (V t) noexcept { return mul (sub (mul (mul (splat (4.0f), t), t), splat (3.0f)), t); }
    static V t5Of (V t) noexcept
    {
        const V s = mul (t, t);
        return mul (multiplyAdd (sub (mul (splat (16.0f), s), splat (20.0f)), s, splat (5.0f)), t);
    }
    static V t7Of (V t) noexcept
    {
        const V s = mul (t, t);
        return mul (sub (mul (multiplyAdd (sub (mul (splat (64.0f), s), splat (112.0f)), s, splat (56.0f)), s), splat (7.0f)), t);
    }

    // exp (x) for x in 0..18, within about one float ulp.
    static V expOf (V x) noexcept
    {
        const V n = nearestInteger (mul (x, splat (1.44269504089f)));
        const V r = sub (sub (x, mul (n, splat (0.693359375f))), mul (n, splat (-2.12194440e-4f)));
        V p = splat (1.9875691500e-4f);
        p = multiplyAdd (p, r, splat (1.3981999507e-3f));
        p = multiplyAdd (p, r, splat (8.3334519073e-3f));
        p = multiplyAdd (p, r, splat (4.1665795894e-2f));
        p = multiplyAdd (p, r, splat (1.6666665459e-1f));
        p = multiplyAdd (p, r, splat (5.0000001201e-1f));
        p = add (multiplyAdd (p, mul (r, r), r), splat (1.0f));
        return mul (p, powerOfTwo (n));
    }

    // The series tanh uses below |x| = 0.625.
    static V tanhSeriesOf (V x) noexcept
    {
        const V z = mul (x, x);
        V p = splat (-5.70498872745e-3f);
        p = multiplyAdd (p, z, splat (2.06390887954e-2f));
        p = multiplyAdd (p, z, splat (-5.37397155531e-2f));
        p = multiplyAdd (p, z, splat (1.33314422036e-1f));
        p = multiplyAdd (p, z, splat (-3.33332819422e-1f));
        return multiplyAdd (mul (p, z), x, x);
    }

    // tanh (x) and tanh (y) on eight lanes for a y that is x shifted by a
    // small constant, y ~ x + shift (|shift| < 2; expTwiceShift is
    // exp (2 shift)), within a few float ulps of std::tanh. Above |0.625|
    // both come from one exponential and one division: e = exp (2x),
    // f = e exp (2 shift), tanh = (e - 1) / (e + 1), the two quotients over
    // their common denominator. x is held to +-18 for the exponential (tanh
    // is +-1 in single precision from 9 on, and y then from 7 on); the
    // series below |0.625|, as tanhOf. A NaN stays NaN.
    static void tanhPairOf (V x, V y, float expTwiceShift, V& tanhX, V& tanhY) noexcept
    {
        const V smallX = cmplt (absOf (x), splat (0.625f)), smallY = cmplt (absOf (y), splat (0.625f));
        const int small = laneMask (smallX) | laneMask (smallY);
        if ((laneMask (smallX) & laneMask (smallY)) == 0xff)
        {
            tanhX = tanhSeriesOf (x);
            tanhY = tanhSeriesOf (y);
            return;
        }

        const V e = expOf (mul (clampOf (x, -18.0f, 18.0f), splat (2.0f)));
        const V f = mul (e, splat (expTwiceShift));
        const V eDown = sub (e, splat (1.0f)), eUp = add (e, splat (1.0f));
        const V fDown = sub (f, splat (1.0f)), fUp = add (f, splat (1.0f));
        const V reciprocal = div (splat (1.0f), mul (eUp, fUp));
        tanhX = select (isFiniteMask (x), mul (mul (eDown, fUp), reciprocal), x);
        tanhY = select (isFiniteMask (y), mul (mul (fDown, eUp), reciprocal), y);

        if (small != 0)
        {
            tanhX = select (smallX, tanhSeriesOf (x), tanhX);
            tanhY = select (smallY, tanhSeriesOf (y), tanhY);
        }
    }

    // tanh on eight lanes, within a few float ulps of std::tanh: a series below
    // |x| = 0.625, 1 - 2 / (exp (2|x|) + 1) above, +-1 from |x| = 9 on (where
    // tanh rounds to 1 in single precision anyway). A NaN stays NaN.
    static V tanhOf (V x) noexcept
    {
        const V ax = absOf (x);
        const V sign = bitAnd (x, splat (-0.0f));

        const V isSmall = cmplt (ax, splat (0.625f));
        const int smallLanes = laneMask (isSmall);

        V large = x;
        if (smallLanes != 0xff)
        {
            const V e = expOf (minimum (add (ax, ax), splat (18.0f)));
            large = select (isFiniteMask (x), bitOr (sub (splat (1.0f), div (splat (2.0f), add (e, splat (1.0f)))), sign), x);
            if (smallLanes == 0)
                return large;
        }

        return select (isSmall, tanhSeriesOf (x), large);
    }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::pre::detail
