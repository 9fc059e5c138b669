// The per-sample colour kernels against their formulas written out step by
// step, in the order and precision they are defined in: every division a
// division (by the single-precision 1 - b0 for the shaper's fade-in), the
// gains applied one after the other. With every one-pole coefficient at 1 the
// followers hold the state a case gives them (the peaks still take |x| when
// it is larger), so each case checks the kernel at one point of its state
// space, bit for bit.

#include "pre/colour_kernels.h"
#include "pre/colour_tables.h"

#include "common/dsp_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
namespace
{
// Keeps the compiler from evaluating the formulas below at compile time with
// different rounding than the library calls get at run time.
float opaque (float v)
{
    volatile float held = v;
    return held;
}

ColourCoefficients frozenFollowers()
{
    ColourCoefficients c;
    c.attack = c.release = c.peakDecay = c.envelopeSmoothing = c.lowpass6ms = 1.0f;
    c.lowpass28 = c.lowpass1800 = c.lowpass180 = c.attack10ms = c.dcBlock = c.neuralDcBlock = 1.0f;
    return c;
}

float clampf (float x, float lo, float hi) { return std::clamp (x, lo, hi); }
float smooth (float x) { return smoothStep (x); }

// The Chebyshev polynomials in the nested form the kernels evaluate.
float cheb2 (float t) { return 2.0f * t * t - 1.0f; }
// Each polynomial gives 1 at t = 1. For example, cheb7 (1) = ((64 - 112 + 56) - 7) = 1, and cheb5
// (1) = (16 - 20) + 5 = 1, so a full-scale t drives every harmonic term at its full coefficient.
float cheb3 (float t) { return (4.0f * t * t - 3.0f) * t; }
float cheb5 (float t) { const float s = t * t; return ((16.0f * s - 20.0f) * s + 5.0f) * t; }
float cheb7 (float t) { const float s = t * t; return (((64.0f * s - 112.0f) * s + 56.0f) * s - 7.0f) * t; }

// H and PC read the kernels' own tables, so these tests check only the arithmetic around the
// lookups and not the table contents.
float H (HarmonicSet set, float t) { return lookupHermite (harmonicTable (set), t); }
float PC (PowerCurve curve, float x) { return lookupPowerCurve (powerCurveTable (curve), x); }

// The fields are read only at 82 and 84: k1 and k0 scale the level cut in dB by hot, ks sets how
// far a low lowShape pulls the shaper amount below 1, and b0 is the base value where the shaper
// starts to fade in.
struct Constants { float k1, k0, ks, b0; };
// Indexed by kind, so the row order must follow the kernel numbering used in the test loop.
constexpr Constants skeletonConstants[8] {
    { 1.763f, 0.07f, 0.3f, 0.91f }, { 0.883f, 0.049f, 0.72f, 0.86f }, { 0.384f, 0.066f, 0.58f, 0.88f },
    { 1.03f, 0.14f, 0.44f, 0.87f }, { 0.266f, 0.09f, 0.68f, 0.83f },  { 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.18f, 0.1995f, 0.76f, 0.95f }, { 0.72f, 0.2796f, 0.08f, 0.89f },
};

// output is the sample the kernel returns; harmonic is what it stores through its harmonic
// pointer, or 0 for kinds that leave that pointer alone.
struct Expected
{
    float output;
    float harmonic;
};

// The state is taken by value, so the peak update stays local and the caller's case state is
// reused unchanged for the next setting.
Expected skeletonReference (int kind, CircuitColourState s, float x, float hA, float drive, float texture)
{
    const auto& k = skeletonConstants[kind];
    // The peak takes |x| before anything reads it, so t can only reach ±1 when x is the new peak.
    // In the "over" case the peak stays 3.07 and t = -2.21 / 3.07, about -0.72.
    s.peak = std::max (s.peak, std::abs (x));

    // The 0.0001 floor keeps x / P finite when both the stored peak and x are zero.
    const float P = std::max (s.peak, 0.0001f);
    const float t = clampf (x / P, -1.0f, 1.0f);
    const float envDb = linearToDecibels (s.envelope, -120.0f);
    const float E = std::max (s.envelope, 0.00001f);

    // This is the low envelope's share of the whole envelope, scaled by 1.23. For the "quiet"
    // case, 0.0011 / 0.0031 * 1.23 ≈ 0.44.
    const float v = clampf (s.lowEnvelope / E * 1.23f, 0.0f, 1.0f);
    const float v2 = v * v;
    const float lowShape = clampf ((0.45f * v * (1.0f - v) + v2 * (0.6f * (v2 * v2) + 0.4f) - 0.0154f) / 0.9846f, 0.0f, 1.0f);
    const float highRatio = clampf (s.highEnvelope / E / 0.875f, 0.0f, 1.0f);

    // For the "quiet" case with hA 0.15, envDb ≈ -50.2, so (-50.2 - 12 + 27) / 36 ≈ -0.98, plus
    // 0.15 gives -0.83, which clamps to 0. Quiet states therefore leave hot at its lowest and the
    // shaper faded out.
    const float base = clampf ((envDb - 12.0f + 27.0f) / 36.0f + hA + drive, 0.0f, 1.0f);
    // The argument of smooth runs from 0 at base 0.75 to 1 at base 1.
    const float hot = smooth ((base - 0.75f) * 4.0f);
    // The cut in dB is scaled by the clamped smoothed envelope. For kind 0 with hot 0 in the
    // "quiet" case, the cut is -0.07 * 0.0029 ≈ -0.0002 dB.
    const float levelGain = decibelsToLinear (-(k.k1 * hot + k.k0) * clampf (s.envelopeSmooth, 0.0f, 1.0f));
    const float span = 1.0f - k.b0;
    // The first factor lies between 1 - 0.68 * ks (lowShape 0) and 1 (lowShape 1). For kind 0 the
    // lower end is 1 - 0.68 * 0.3 = 0.796. The second factor fades the shaper in from base = b0 to
    // base = 1.
    const float shaperAmount = ((std::sqrt (lowShape) * 0.68f + 0.32f - 1.0f) * k.ks + 1.0f) * smooth ((base - k.b0) / span);
    // The scale of the difference from the 6 ms low-pass rises from 0.0012 at hot 0 to 0.0132 at
    // hot 1.
    const float smear = (s.lowpass6ms - x) * (0.012f * hot + 0.0012f);

    // These are the defaults that kinds without their own extra term, gain, shaper input or
    // harmonic output keep.
    float harm = 0.0f, extra = 0.0f, extraGain = 1.0f, xs = x;
    bool writesHarmonic = false;
    switch (kind)
    {
        case 0:
        {
            // The argument is 0 at -62 dB and 1 at -40 dB. The "quiet" envelope (-50.2 dB) gives
            // (11.8) / 22 ≈ 0.54.
            const float w = smooth ((envDb + 62.0f) / 22.0f);
            const float C = lowShape;
            const float e = clampf ((C - 0.25f) / 0.35f, 0.0f, 1.0f);
            const float F2 = highRatio * highRatio;
            harm = (H (HarmonicSet::twelve, t) + std::sqrt (C) * C * 0.001192f * cheb2 (t)
                    + (F2 * F2 * 4.48e-05f + 2.42e-05f - 6.90317e-05f + (1.0f - smooth (e) * 0.35f) * C * 0.001936f) * cheb3 (t))
                     * P * (0.5f * w + 0.5f)
                 + ((0.07f * hot + 0.006f) * hot * cheb3 (t) + 0.018f * hot * cheb2 (t)) * P;
            // At hot 0 the shaper input stays x. Above that threshold, tanh (x q) / q has slope 1
            // at the origin, so small x passes nearly unchanged while q grows from 0.35 to 3.15 as
            // hot goes to 1.
            if (hot > 0.000001f)
            {
                const float q = 2.8f * (hot * hot) + 0.35f;
                xs = std::tanh (x * q) / q;
            }
            writesHarmonic = true;
            break;
        }
        case 1:
        {
            // As D goes from 0 to 1, the table index 4 D + 12 runs from 12 to 16, and the high set
            // blends in over D 0.75 to 1.
            const float D = PC (PowerCurve::seventyThree, base);
            const float high = smooth (4.0f * D - 3.0f);
            const float lo = H (HarmonicSet::seventyThreeLow, t), hi = H (HarmonicSet::seventyThreeHigh, t);
            harm = interpolate17 (amountTable73, 4.0f * D + 12.0f) * 0.01f * (0.08f * highRatio + 0.92f + 0.04f * lowShape)
                 * (lo + (hi - lo) * high) * P;
            // The extra gain is a cut that reaches 0.118 dB once the high set is fully blended in.
            extraGain = decibelsToLinear (-0.118f * high);
            break;
        }
        case 2:
        {
            // As D goes from 0 to 1, the table index 14 D + 2 runs from 2 to 16, and the argument
            // of G, (14 D - 6) / 8, reaches 1 at D = 1.
            const float D = PC (PowerCurve::p1, base);
            const float G = smooth ((14.0f * D + 2.0f - 8.0f) * 0.125f);
            const float lo = H (HarmonicSet::p1Low, t), hi = H (HarmonicSet::p1High, t);
            harm = (lo + G * (hi - lo)) * interpolate17 (amountTableP1, 14.0f * D + 2.0f) * 0.01f * (0.04f * highRatio + 0.96f) * P;
            break;
        }
        case 3:
        {
            const float i = PC (PowerCurve::twentyFive, base) * 8.0f + 8.0f;
            const float I = smooth (i - 14.0f);
            const float lo = H (HarmonicSet::twentyFiveLow, t), hi = H (HarmonicSet::twentyFiveHigh, t);
            harm = (lo + I * (hi - lo)) * interpolate17 (amountTable25, i) * 0.01f * (0.06f * highRatio + 0.94f + 0.03f * lowShape) * P;
            extra = ((x - s.lowpass1800) * 0.01f + s.lowpass28b * 0.012f) * hot;
            extraGain = decibelsToLinear (interpolate17 (gainDbTable25, i));
            break;
        }
        case 4:
        {
            // L spans 12 to 48 on the 49-entry tables. The blend argument goes from 0 at L = 39 to
            // 1 at L = 48 before the power curve and smooth are applied.
            const float L = PC (PowerCurve::grLevel, base) * 36.0f + 12.0f;
            const float l = smooth (clampf (PC (PowerCurve::grBlend, clampf ((L - 39.0f) / 9.0f, 0.0f, 1.0f)), 0.0f, 1.0f));
            const float lo = H (HarmonicSet::grLow, t), hi = H (HarmonicSet::grHigh, t);
            harm = (0.05f * highRatio + 0.95f + 0.05f * lowShape) * interpolate49 (amountTableGR, L) * 0.01f * (lo + l * (hi - lo)) * P;
            extra = ((x - s.lowpass1800) * 0.055f + s.lowpass28b * 0.02f) * hot;
            extraGain = decibelsToLinear (interpolate49 (gainDbTableGR, L));
            writesHarmonic = true;
            break;
        }
        case 6:
            // This is a fixed mix of third and second harmonic with no table; its scale grows from
            // 0.0025 at hot 0 to 0.0045 at hot 1, before the extra 0.01.
            harm = (0.88f * cheb3 (t) + 0.36f * cheb2 (t)) * (0.002f * hot + 0.0025f) * P * 0.01f;
            break;
        default:
        {
            // The argument is 0 at base 0.3 and 1 at base 1. The same bs drives both the harmonic
            // amount and the cut of up to 0.93 dB.
            const float bs = smooth ((base - 0.3f) / 0.7f);
            harm = (1.98f * PC (PowerCurve::fourK, bs) + 0.02f) * P * 0.01f * (0.16f * cheb7 (t) + 0.36f * cheb5 (t) + 0.91f * cheb3 (t));
            extra = ((x - s.lowpass1800) * 0.018f + s.lowpass28b * 0.008f) * hot;
            extraGain = decibelsToLinear (-0.93f * bs);
            writesHarmonic = true;
            break;
        }
    }

    // Texture is a percentage. With texture 0, as in the fourth setting, y is the shaper output
    // alone.
    const float y = circuitTanhShaper (xs, kind, shaperAmount) + texture * 0.01f * (harm + smear + extra);
    // The harmonic part carries the same texture, level and extra gains as y, so it matches the
    // harmonic share of the returned sample.
    const float h = texture * 0.01f * harm * levelGain * extraGain;
    // Kinds that do not write report 0, the value the test puts in harmonic before each call.
    return { y * levelGain * extraGain, writesHarmonic ? (std::isfinite (h) ? h : 0.0f) : 0.0f };
}

// This mirrors the transformer kernel. G adds 24 dB per unit of hA: hA 0.15 gives 3.6 dB, so G ≈
// 1.514. Ginv and Gz match the params that makeColourKernelParams builds for this kind.
Expected transformerReference (CircuitColourState s, int channel, float x, float hA, float drive, float texture)
{
    const float G = std::pow (10.0f, 24.0f * hA / 20.0f);
    const float Ginv = 1.0f / std::max (G, 0.001f);
    const float Gz = std::pow (G, 0.55f);

    const float xg = x * G;
    const float A = std::abs (xg);
    s.trPeak = std::max (s.trPeak, A);

    // The argument is 0 at a transformer envelope of -18 dB and 1 at +6 dB.
    const float J = smooth ((linearToDecibels (s.trEnvelope, -100.0f) - 12.0f + 30.0f) / 24.0f);
    // This is the low-passed signal's size relative to the current |xg|. The 0.001 floor keeps the
    // ratio finite at zero input.
    const float L = clampf (std::abs (s.trLowpass180b) / std::max (A, 0.001f) * 1.3f, 0.0f, 1.0f);
    // The 0.025 floor on the peak bounds xg / e, so a near-silent peak cannot push u to ±1 on tiny
    // input.
    const float e = std::max (s.trPeak, 0.025f);
    const float u = clampf (xg / e, -1.0f, 1.0f);

    const float blend = (H (HarmonicSet::trLowFrequency, u) * smooth (L) + H (HarmonicSet::trBase, u)) * ((0.55f * J + 0.45f) * J * Gz);
    const float K = decibelsToLinear (-0.05f * J * clampf (Gz, 0.35f, 4.0f));
    const float harm = texture * 0.01f * blend * e;
    // h is divided by G and scaled by K like the signal path, so it stays the harmonic share of
    // out.
    const float h = harm * Ginv * K;

    // base takes the same form as in the skeleton kernels, and it reads envelope, not trEnvelope.
    const float base = clampf ((linearToDecibels (s.envelope, -120.0f) - 12.0f + 27.0f) / 36.0f + hA + drive, 0.0f, 1.0f);
    // The amount reaches 0.28 + 0.72 * smooth (L) at base 1, measured from base 0.84.
    float out = circuitTanhShaper ((harm + xg) * Ginv * K, 5, (smooth (L) * 0.72f + 0.28f) * (base - 0.84f) / 0.16f);
    if (channel == 1)
        out *= static_cast<float> (std::pow (10.0, -0.004));
    // Non-finite output becomes 0, and finite output is held within ±8.
    out = std::isfinite (out) ? clampf (out, -8.0f, 8.0f) : 0.0f;
    return { out, std::isfinite (h) ? h : 0.0f };
}

struct StateCase
{
    const char* name;
    float x;
    CircuitColourState state;
};

// Each two-stage follower gets the same value in both stages, so with coefficients at 1 the stage
// the reference reads still holds that value whichever stage feeds the other.
CircuitColourState makeState (float envelope, float peak, float envelopeSmooth, float lowpass6ms, float lowpass28b, float lowpass1800,
                              float lowEnvelope, float highEnvelope, float trEnvelope, float trPeak, float trLowpass180b)
{
    CircuitColourState s;
    s.envelope = envelope;
    s.peak = peak;
    s.envelopeSmooth = envelopeSmooth;
    s.lowpass6ms = lowpass6ms;
    s.lowpass28a = lowpass28b;
    s.lowpass28b = lowpass28b;
    s.lowpass1800 = lowpass1800;
    s.lowEnvelope = lowEnvelope;
    s.highEnvelope = highEnvelope;
    s.trEnvelope = trEnvelope;
    s.trPeak = trPeak;
    s.trLowpass180a = trLowpass180b;
    s.trLowpass180b = trLowpass180b;
    return s;
}

// The loops cover 8 kinds × 5 states × 4 settings × 2 channels, 320 calls, each compared exactly.
TEST (ColourKernelFormulas, EveryKernelComputesItsFormulasInOrder)
{
    const StateCase states[] {
        { "quiet", 0.0023f, makeState (0.0031f, 0.0042f, 0.0029f, 0.0011f, 0.00047f, 0.0019f, 0.0011f, 0.0021f, 0.0093f, 0.011f, 0.0017f) },
        { "moderate", -0.173f, makeState (0.207f, 0.311f, 0.183f, 0.0517f, 0.0703f, -0.121f, 0.0913f, 0.137f, 0.61f, 0.83f, -0.13f) },
        { "loud", 0.951f, makeState (0.903f, 1.13f, 0.857f, 0.297f, -0.203f, 0.607f, 0.553f, 0.707f, 2.9f, 3.7f, 0.91f) },
        { "over", -2.21f, makeState (2.53f, 3.07f, 1.43f, -0.71f, 0.39f, -1.6f, 1.9f, 2.3f, 9.1f, 11.3f, -2.6f) },
        { "low-heavy", 0.41f, makeState (0.47f, 0.52f, 0.44f, 0.38f, 0.35f, 0.12f, 0.33f, 0.09f, 1.7f, 2.2f, 1.4f) },
    };
    struct Setting { float hA, drive, texture; };
    // The last setting has texture 0, which checks the kernels with every colour term removed.
    const Setting settings[] { { 0.15f, 0.0f, 100.0f }, { 1.0f, 0.2f, 150.0f }, { 0.6f, 0.1f, 37.0f }, { 0.0f, 0.05f, 0.0f } };

    const auto coefficients = frozenFollowers();
    for (int kind = 0; kind < 8; ++kind)
        for (const auto& sc : states)
            for (const auto& setting : settings)
                for (int channel = 0; channel < 2; ++channel)
                {
                    // Each input goes through opaque so the reference and the kernel both see
                    // values only known at run time.
                    const float x = opaque (sc.x), hA = opaque (setting.hA), drive = opaque (setting.drive), texture = opaque (setting.texture);
                    // Kind 5 has its own transformer formulas. Every other kind shares the
                    // skeleton.
                    const auto expected = kind == 5 ? transformerReference (sc.state, channel, x, hA, drive, texture)
                                                    : skeletonReference (kind, sc.state, x, hA, drive, texture);
                    float params[3];
                    makeColourKernelParams (kind, hA, params);
                    // The kernel updates its state, so each call gets a fresh copy of the case's
                    // state.
                    auto state = sc.state;
                    float harmonic = 0.0f;
                    const float output = circuitColourKernel (kind) (coefficients, x, state, channel, hA, drive, texture, params, &harmonic);

                    // Exact comparison: both sides must round the same operations in the same
                    // order.
                    EXPECT_EQ (output, expected.output) << "kind " << kind << ", " << sc.name << ", hA " << setting.hA << ", channel " << channel;
                    EXPECT_EQ (harmonic, expected.harmonic) << "kind " << kind << ", " << sc.name << ", hA " << setting.hA << ", channel " << channel;
                }
}
} // namespace
} // namespace velmor::pre
