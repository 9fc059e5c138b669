/*
 * Builds the lookup tables the colour kernels read, and defines the constant interpolation tables
 * for amounts and gains. One global ColourTables is constructed when the program loads. Its
 * constructor fills the decibel tables, then the Chebyshev harmonic tables from measured
 * coefficients, then the power curves. It then fits cubic Hermite segments over the harmonic and
 * power-curve points, and last works out a drive row per circuit slot. The segments must come
 * after the point tables they read. Everything is computed in double and rounded to float once per
 * stored value.
 */
#include "colour_tables.h"

namespace velmor::pre
{
namespace
{
using Coefficients = std::array<double, 31>;

// Harmonics 2..32 of each measured profile.
const std::array<Coefficients, static_cast<size_t> (HarmonicSet::count)> harmonicSets { {
    // "12"
    { 9.0392e-06, 6.90317e-05, 9.29e-06, 6.5234e-06, 1.8091e-06, 4.5323e-06, 4.5272e-06, 1.7569e-06, 1.7279e-06, 1.4404e-06,
      3.08e-06, 4.9884e-06, 4.5441e-06, 1.3585e-06, 3.2358e-06, 6.9517e-06, 5.1535e-06, 1.0705e-06, 3.2484e-06, 1.8489e-06,
      2.2389e-06, 4.5964e-06, 2.5579e-06, 2.3427e-06, 6.1369e-06, 7.9276e-06, 2.2935e-06, 1.5392e-06, 2.0169e-06, 4.8113e-06,
      5.5602e-06 },
    // "73" low
    { 0.25636753, 0.9553944, 0.107904635, 0.089341916, 0.034537748, 0.007705696, 0.0072542303, 0.009564502, 0.007376392,
      0.0041620126, 0.0064078453, 0.003752314, 0.0038546596, 0.0027434628, 0.0047471626, 0.003503745, 0.0052316356,
      0.0039735176, 0.00024151015, 0.0041858307, 0.003839668, 0.0031261684, 0.0017558541, 0.0043215253, 0.0019446805,
      0.008376738, 0.004365542, 0.0060621793, 0.0050223973, 0.0048287814, 0.002484849 },
    // "73" high
    { 0.5713132, 0.5112222, 0.42779446, 0.34078237, 0.25052848, 0.1661493, 0.093666874, 0.041939322, 0.030129965,
      0.043891106, 0.050202988, 0.046215255, 0.03517401, 0.022045879, 0.013934988, 0.016391862, 0.020902617, 0.021982165,
      0.019217847, 0.014124566, 0.00957352, 0.0091646435, 0.011552693, 0.013037713, 0.012464723, 0.010133104, 0.0074263513,
      0.0064103245, 0.0075127934, 0.008738372, 0.008839099 },
    // "P1" low
    { 0.58771485, 0.71723455, 0.06616332, 0.037392933, 0.06787816, 0.039846893, 0.130337, 0.10161274, 0.08092031,
      0.0792719, 0.02991934, 0.13069628, 0.028614039, 0.059501063, 0.0006418028, 0.053370245, 0.061573714, 0.06207536,
      0.045827266, 0.086247414, 0.13338058, 0.06358736, 0.06031436, 0.023938494, 0.085966684, 0.048784025, 0.061676305,
      0.023194268, 0.041040663, 0.060442768, 0.01369097 },
    // "P1" high
    { 0.6939838, 0.7161947, 0.06970757, 0.021050807, 0.0061004623, 0.006586831, 0.0031200217, 0.0018233915, 0.00083432,
      0.0012979234, 0.0027365948, 0.0012733731, 0.0028111173, 0.0024108624, 0.0026085828, 0.0013470751, 0.0017603036,
      0.0006394082, 0.0013511832, 0.0012896293, 0.0014428806, 0.00029790602, 0.0014616977, 0.0012342206, 0.0005455057,
      0.0014316355, 0.0006425641, 0.0011433852, 0.00032035768, 0.0016773022, 0.0014241729 },
    // "25" low
    { 0.9344732, 0.29260176, 0.055523004, 0.104952775, 0.070526935, 0.0528593, 0.07228783, 0.016819622, 0.05876597,
      0.0028085245, 0.055992603, 0.01986249, 0.038312066, 0.018509595, 0.03086231, 0.018761601, 0.017314114, 0.032269802,
      0.004043492, 0.020360138, 0.010997278, 0.011794777, 0.008552534, 0.01688776, 0.021308271, 0.014361905, 0.011283094,
      0.003926893, 0.020111576, 0.0029404638, 0.0075514303 },
    // "25" high
    { 0.034953415, 0.9833063, 0.010075052, 0.023672264, 0.007674923, 0.15357849, 0.0080356095, 0.05213739, 0.001065157,
      0.042372826, 0.005798303, 0.040944472, 0.0019332105, 0.0059411093, 0.0034268028, 0.02598028, 0.00319916, 0.007780037,
      0.001153249, 0.013340329, 0.0031698677, 0.01128708, 0.0006733598, 0.0039972668, 0.0023686334, 0.0099918395,
      0.00177635, 0.0018853861, 0.0011427271, 0.006519828, 0.0021636477 },
    // "GR" low
    { 0.685199, 0.6945919, 0.06800972, 0.03586414, 0.028991172, 0.009503591, 0.02953229, 0.01851299, 0.0143384,
      0.047100797, 0.01949497, 0.01673896, 0.016909232, 0.0199351, 0.01191957, 0.010787978, 0.022727149, 0.0142445965,
      0.017674668, 0.048039, 0.009628286, 0.018137176, 0.033244826, 0.019329118, 0.020911796, 0.019634767, 0.021595795,
      0.02149775, 0.029842881, 0.16538462, 0.026961861 },
    // "GR" high
    { 0.9552845, 0.08795929, 0.259987, 0.031596623, 0.050613917, 0.039309718, 0.068170324, 0.0023947833, 0.026923968,
      0.0062632537, 0.017000431, 0.012906302, 0.023240542, 0.001164409, 0.0073804837, 0.0076714456, 0.010377416,
      0.005478187, 0.010416529, 0.00082074373, 0.0028833775, 0.0068490966, 0.007421065, 0.0027528794, 0.0051544313,
      0.002074326, 0.001888019, 0.0054865866, 0.0055362205, 0.0014071035, 0.0025964517 },
    // "TR" base
    { -1.5e-05, 8.8e-05, 4.8e-06, -3.6e-06, 7e-07, 8e-07, 5e-07, -4e-07, 3.5e-07, 3e-07, 2.7e-07, 2.4e-07, 2.2e-07, 2e-07,
      1.8e-07, 1.6e-07, 1.5e-07, 1.4e-07, 1.3e-07, 1.2e-07, 1.1e-07, 1e-07, 9e-08, 8e-08, 7.5e-08, 7e-08, 6.5e-08, 6e-08,
      5.5e-08, 5e-08, 4.6e-08 },
    // "TR" low-frequency
    { -8.3e-05, 0.000688, 1.1e-05, -0.000157, 2e-06, 4.9e-05, 8e-07, -1.8e-05, 6e-07, 7.5e-06, 5e-07, 3.5e-06, 4e-07, 2.2e-06,
      3.5e-07, 1.6e-06, 3e-07, 1.2e-06, 2.7e-07, 9e-07, 2.4e-07, 7.5e-07, 2.1e-07, 6.2e-07, 1.9e-07, 5.2e-07, 1.7e-07, 4.4e-07,
      1.5e-07, 3.8e-07, 1.4e-07 },
} };

// One exponent per PowerCurve value, in the enumeration's order. Every exponent is above 1, so
// each curve's slope at 0 is exactly 0.
constexpr std::array<float, static_cast<size_t> (PowerCurve::count)> powerCurveExponents { 1.18f, 4.45f, 1.2f, 2.07f, 1.34f, 1.25f };

// Table point i sits at x = i / 8192 - 1, so i = 0 is x = -1 and i = 8192 is x = 0. Each entry
// holds the weighted sum of T_2..T_32 at x and its derivative.
void fillHarmonicTable (HarmonicTable& table, const Coefficients& c)
{
    for (int i = 0; i <= harmonicTableSteps; ++i)
    {
        // x is in double so the recurrences below do not gather float rounding over 31 steps.
        const double x = static_cast<double> (i) / 8192.0 - 1.0;

        // Chebyshev polynomials T_k (x) and their derivatives, k = 0..32.
        double t0 = 1.0, t1 = x;
        // T_0' = 0 and T_1' = 1, the starting pair for the derivative recurrence.
        double d0 = 0.0, d1 = 1.0;
        double value = 0.0, slope = 0.0;

        // k runs from 1 to 31, producing T_2..T_32 and consuming c[0]..c[30], all 31 coefficients.
        for (int k = 1; k < 32; ++k)
        {
            // T_(k+1) = 2x T_k - T_(k-1). Differentiating gives d2 = 2x T_k' + 2 T_k - T_(k-1)'.
            // Check at x = 1: t2 = 2·1·1 - 1 = 1 and d2 = 2·1·1 + 2·1 - 0 = 4, which equals
            // T_2'(1) = 4.
            const double t2 = 2.0 * x * t1 - t0;
            const double d2 = 2.0 * x * d1 + 2.0 * t1 - d0;
            // t2, d2 are T_(k+1), T'_(k+1); harmonics start at T_2 (k = 1).
            value += c[static_cast<size_t> (k - 1)] * t2;
            slope += c[static_cast<size_t> (k - 1)] * d2;
            // Shift the window so the next pass sees T_k, T_(k+1) and their derivatives.
            t0 = t1;
            t1 = t2;
            d0 = d1;
            d1 = d2;
        }

        // The slope is divided by 8192 because x moves by 1/8192 per table step. This makes the
        // stored slope per step, which is what the unit-interval Hermite segments expect.
        table[static_cast<size_t> (i)] = { static_cast<float> (value), static_cast<float> (slope / 8192.0) };
    }
}

// The coefficients as lookupHermite and lookupPowerCurve compute them.
template <size_t Segments>
void fillSegments (std::array<HermiteSegment, Segments>& segments, const HermitePoint* points)
{
    for (size_t i = 0; i < Segments; ++i)
    {
        const HermitePoint& lo = points[i];
        const HermitePoint& hi = points[i + 1];
        const float delta = hi.value - lo.value;
        segments[i] = { lo.value, lo.slope, 3.0f * delta - 2.0f * lo.slope - hi.slope, lo.slope + hi.slope - 2.0f * delta };
    }
}

// Samples x^p at powerCurveTableSteps + 1 points from 0 to 1. The last point is value 1 with slope
// p / steps, for example 2.07 / steps for the 2.07 curve.
void fillPowerCurve (PowerCurveTable& table, float exponent)
{
    table.exponent = exponent;
    const double p = exponent;
    for (int i = 0; i <= powerCurveTableSteps; ++i)
    {
        const double x = static_cast<double> (i) / static_cast<double> (powerCurveTableSteps);
        const double value = std::pow (x, p);
        // The slope p x^(p - 1) is scaled per step like the harmonic tables. At i = 0 it is set to
        // 0 directly instead of evaluating pow (0, p - 1). That matches the true derivative for
        // these exponents, all of which exceed 1.
        const double slope = i == 0 ? 0.0 : p * std::pow (x, p - 1.0) / static_cast<double> (powerCurveTableSteps);
        table.points[static_cast<size_t> (i)] = { static_cast<float> (value), static_cast<float> (slope) };
    }
}
} // namespace

ColourTables::ColourTables()
{
    // fraction runs from 0 to 1 in decibelTableSteps steps. decibels goes from 0 to 20 log10 2,
    // about 6.02 dB, and gains from 1 down to 10^-0.3, about 0.501. At fraction 0.5 these are
    // about 3.52 dB and 0.708.
    for (int i = 0; i <= decibelTableSteps; ++i)
    {
        const double fraction = static_cast<double> (i) / static_cast<double> (decibelTableSteps);
        decibel.decibels[static_cast<size_t> (i)] = static_cast<float> (20.0 * std::log10 (1.0 + fraction));
        decibel.gains[static_cast<size_t> (i)] = static_cast<float> (std::pow (10.0, -0.3 * fraction));
    }

    // These loops must run before the segment loops, because fillSegments reads these points.
    for (size_t s = 0; s < harmonic.size(); ++s)
        fillHarmonicTable (harmonic[s], harmonicSets[s]);

    for (size_t p = 0; p < powerCurve.size(); ++p)
        fillPowerCurve (powerCurve[p], powerCurveExponents[p]);

    // Each harmonic table must hold one more point than its segment array, because fillSegments
    // reads points[i + 1].
    for (size_t s = 0; s < harmonic.size(); ++s)
        fillSegments (harmonicSegments[s], harmonic[s].data());
    for (size_t p = 0; p < powerCurve.size(); ++p)
        fillSegments (powerCurveSegments[p], powerCurve[p].points.data());

    // Per slot with drive d and bias b, the four stored values are: tanh d; tanh (d b); tanh (d (1
    // + b)) - tanh (d b); and exp (2 d b). The two differences that act as divisors in the shaper
    // are floored at 0.001, so a drive near 0 cannot give a zero or negative divisor.
    for (size_t slot = 0; slot < drive.size(); ++slot)
    {
        const double d = circuitDrive[slot];
        const double b = circuitBias[slot];
        drive[slot] = { static_cast<float> (std::max (std::tanh (d), 0.001)),
                        static_cast<float> (std::tanh (d * b)),
                        static_cast<float> (std::max (std::tanh (d * (1.0 + b)) - std::tanh (d * b), 0.001)),
                        static_cast<float> (std::exp (2.0 * d * b)) };
    }
}

const ColourTables colourTables;

// No bounds check: set must be below HarmonicSet::count.
const std::array<double, 31>& harmonicCoefficients (HarmonicSet set) noexcept
{
    return harmonicSets[static_cast<size_t> (set)];
}

float linearToDecibelsSlow (float amplitude, float floor) noexcept
{
    // The negated comparison catches zero, negative amplitudes and NaN alike, returning floor for
    // all of them.
    if (! (amplitude > 0.0f))
        return floor;
    // For example, 0.5 gives about -6.02 dB, and 1e-7 with floor -120 gives -140, which is raised
    // to -120.
    return std::max (20.0f * std::log10 (amplitude), floor);
}

// 17 entries, so 16 intervals. The block form reads the padded 18-entry copy of this table.
const std::array<float, 17> amountTable73 { 0.0040247f, 0.0040247f, 0.0040247f, 0.0040247f, 0.00416228f, 0.00444026f,
                                            0.0044859f, 0.0045615f, 0.00469872f, 0.00490327f, 0.0048848f, 0.00455643f,
                                            0.00439419f, 0.00401251f, 0.00431305f, 0.00633656f, 2.2444906f };

const std::array<float, 17> amountTableP1 { 0.0045f, 0.0045f, 0.0045f, 0.0045f, 0.0045f, 0.0045f, 0.0048f, 0.0052f, 0.0058f,
                                            0.0064f, 0.007f, 0.0076f, 0.0083f, 0.009f, 0.0097f, 0.0103f, 0.011f };

// Read at the same position as gainDbTable25, so the two tables must keep the same length of 17.
const std::array<float, 17> amountTable25 { 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,
                                            0.02109508f, 0.01928981f, 0.02151625f, 0.02537347f, 0.11102907f,
                                            10.030185f, 18.450518f };

const std::array<float, 17> gainDbTable25 { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            -0.027f, -1.152f, -2.935f };

// 49 entries, paired entry for entry with gainDbTableGR in the block form's interpolation pairs.
const std::array<float, 49> amountTableGR { 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f,
                                            0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f,
                                            0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f, 0.012f,
                                            0.012f, 0.012f, 0.015f, 0.018f, 0.021f, 0.024f, 0.028f, 0.033f, 0.038f,
                                            0.04434491f, 2.2147582f, 7.0168614f, 12.171489f, 17.405767f, 22.478436f,
                                            27.376232f, 32.09156f, 36.64504f, 41.06638f };

const std::array<float, 49> gainDbTableGR { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            -0.1241684f, -0.51823807f, -1.0806389f, -1.7654381f, -2.5259361f, -3.3404732f,
                                            -4.194111f, -5.0768623f, -5.983925f };
// An out-of-line wrapper around the inline decibelsToLinear, giving callers a function they can
// call or take the address of.
float decibelsToLinearScalar (float decibels) noexcept
{
    return decibelsToLinear (decibels);
}
} // namespace velmor::pre
