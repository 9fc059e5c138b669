/*
 * Turns each oversampled sample into its coloured version, one circuit kernel per function. Every
 * kernel but "TR" runs a shared chain. The chain updates the followers in CircuitColourState and
 * derives level, low/high balance and drive measures from them. It then asks the kernel struct for
 * its harmonic and extra terms and mixes these with a per-circuit tanh shaper under a
 * level-dependent gain. Each kernel struct supplies terms, a shaper input and constants from its
 * traits base, and runSkeleton is instantiated for each struct through a macro that gives all of
 * them one function-pointer signature. The follower state is what carries between calls, so one
 * channel's samples must pass through the same state in order.
 */
#include "colour_kernels.h"

#include "colour_kernel_tr.h"

#include "pre/colour_kernel_parts.h"
#include "pre/colour_kernel_traits.h"

namespace velmor::pre
{
namespace
{
using detail::clampf;

// What the shared skeleton knows about a sample once its followers have run;
// each kernel turns it into its harmonic term, extra term and extra gain.
struct SkeletonValues
{
    float x;
    float t; // x over the decaying peak, -1..1
    float peakLevel;
    float envelopeDb;
    float lowShape;
    float highRatio;
    float base; // drive index 0..1
    float hot;
    float lowpass28b;
    float lowpass1800;

    // t2 to t7 are Chebyshev polynomials of the first kind in t: for t = cos θ, Tn(t) = cos nθ, so
    // a full-scale sine in t turns into a pure nth harmonic. T2 at t = 0.5 gives −0.5.
    float t2() const noexcept { return 2.0f * t * t - 1.0f; }
    float t3() const noexcept { return (4.0f * t * t - 3.0f) * t; }
    // Horner form of T5 = 16t⁵ − 20t³ + 5t; at t = 1 it gives 1, as each Tn here does.
    float t5() const noexcept
    {
        const float t2v = t * t;
        return ((16.0f * t2v - 20.0f) * t2v + 5.0f) * t;
    }
    float t7() const noexcept
    {
        const float t2v = t * t;
        return (((64.0f * t2v - 112.0f) * t2v + 56.0f) * t2v - 7.0f) * t;
    }
};

// harm is also the part written to harmonicOut; the defaults let a kernel that returns only harm
// add nothing else and keep unity gain.
struct KernelTerms
{
    float harm;
    float extra = 0.0f;
    float extraGain = 1.0f;
};

float harmonic (HarmonicSet set, float t) noexcept
{
    return lookupHermite (harmonicTable (set), t);
}

float powerCurve (PowerCurve curve, float x) noexcept
{
    return lookupPowerCurve (powerCurveTable (curve), x);
}

using detail::shaperSpan;

// The skeleton every kernel but "TR" shares, in stages, chained per sample.
// The block form (colour_block_*.h) runs the same stages over
// many samples at once; only the followers carry from sample to sample.
namespace skeleton
{
// Floors the peak follower so the division in normalised never divides by zero; a silent input
// gives 0.0001.
inline float peakLevel (float peak) noexcept { return detail::maxf (peak, 0.0001f); }
// x = 0.5 over a peak level of 0.25 gives 2, clamped to 1.
inline float normalised (float x, float peakLevel) noexcept { return clampf (x / peakLevel, -1.0f, 1.0f); }
inline float envelopeFloor (float envelope) noexcept { return detail::maxf (envelope, 0.00001f); }

inline float lowShape (float lowEnvelope, float envelopeFloor) noexcept
{
    // The 1.23 scale means a low envelope at about 0.81 of the full envelope already counts as
    // fully low.
    const float v = clampf (lowEnvelope / envelopeFloor * 1.23f, 0.0f, 1.0f);
    const float v2 = v * v;
    // The offset of 0.0154 and the division by 0.9846 make v = 1 map exactly to 1, while v near 0
    // clamps to 0; v = 0.5 gives about 0.21.
    return clampf ((0.45f * v * (1.0f - v) + v2 * (0.6f * (v2 * v2) + 0.4f) - 0.0154f) / 0.9846f, 0.0f, 1.0f);
}

inline float highRatio (float highEnvelope, float envelopeFloor) noexcept
{
    // A high envelope at 0.875 of the full envelope or more gives 1.
    return clampf (highEnvelope / envelopeFloor / 0.875f, 0.0f, 1.0f);
}

inline float driveIndex (float envelopeDb, float hA, float drive) noexcept
{
    // Without headroom or drive, −15 dB gives 0 and +21 dB gives 1; −6 dB with hA 0.1 gives 0.25 +
    // 0.1 = 0.35.
    return clampf ((envelopeDb - 12.0f + 27.0f) / 36.0f + hA + drive, 0.0f, 1.0f);
}

// The argument is 0 at base 0.75 and 1 at base 1, so hot rises only over the top quarter of the
// drive index.
inline float hot (float base) noexcept { return detail::smooth ((base - 0.75f) * 4.0f); }

template <typename Kernel>
inline float levelDb (float hot, float envelopeSmooth) noexcept
{
    // The dB amount runs from k0 at hot 0 to k0 + k1 at hot 1, weighted by the smoothed envelope
    // clamped to 0..1.
    return -(Kernel::k1 * hot + Kernel::k0) * clampf (envelopeSmooth, 0.0f, 1.0f);
}

template <typename Kernel>
inline float shaperAmount (float lowShape, float base) noexcept
{
    // At lowShape 1 the first factor is 1; at 0 it is 1 − 0.68·ks, so ks sets how much missing low
    // content lowers the amount. The ramp starts at base b0 and spans shaperSpan.
    return ((std::sqrt (lowShape) * 0.68f + 0.32f - 1.0f) * Kernel::ks + 1.0f)
         * detail::smooth ((base - Kernel::b0) / shaperSpan<Kernel>);
}

// The gap between the 6 ms low-pass and the sample, weighted 0.0012 at hot 0 and 0.0132 at hot 1.
inline float smear (float lowpass6ms, float x, float hot) noexcept { return (lowpass6ms - x) * (0.012f * hot + 0.0012f); }

// The kernel's own terms, the shaper and the gains.
template <typename Kernel>
inline float finish (const SkeletonValues& values, float levelGain, float shaperAmount, float smear, float texture,
                     float* harmonicOut) noexcept
{
    const KernelTerms terms = Kernel::terms (values);

    // texture is in percent, so 100 adds the terms at full weight.
    const float textureScale = texture * 0.01f;
    const float y = detail::tanhShaper (Kernel::shaperInput (values.x, values.hot), Kernel::circuit, shaperAmount)
                  + textureScale * (terms.harm + smear + terms.extra);

    if constexpr (Kernel::writesHarmonic)
    {
        if (harmonicOut != nullptr)
        {
            // Same gains as the returned sample but without the shaped signal, smear or extra
            // term; a NaN or infinite value is written as 0.
            const float h = textureScale * terms.harm * levelGain * terms.extraGain;
            *harmonicOut = std::isfinite (h) ? h : 0.0f;
        }
    }

    return y * levelGain * terms.extraGain;
}
} // namespace skeleton

template <typename Kernel>
inline float runSkeleton (const ColourCoefficients& c, float x, CircuitColourState& s, float hA, float drive, float texture,
                          float* harmonicOut) noexcept
{
    // Must come first: every value below reads the followers as this sample left them.
    detail::updateFollowers (c, s, x);

    const float peakLevel = skeleton::peakLevel (s.peak);
    const float t = skeleton::normalised (x, peakLevel);
    const float envelopeFloor = skeleton::envelopeFloor (s.envelope);
    const float lowShape = skeleton::lowShape (s.lowEnvelope, envelopeFloor);
    const float highRatio = skeleton::highRatio (s.highEnvelope, envelopeFloor);
    // A zero envelope reads as −120 dB, far below the −15 dB where driveIndex starts to rise.
    const float envelopeDb = linearToDecibels (s.envelope, -120.0f);
    const float base = skeleton::driveIndex (envelopeDb, hA, drive);
    const float hot = skeleton::hot (base);
    const float levelGain = decibelsToLinear (skeleton::levelDb<Kernel> (hot, s.envelopeSmooth));

    const SkeletonValues values { x, t, peakLevel, envelopeDb, lowShape, highRatio, base, hot, s.lowpass28b, s.lowpass1800 };
    return skeleton::finish<Kernel> (values, levelGain, skeleton::shaperAmount<Kernel> (lowShape, base),
                                     skeleton::smear (s.lowpass6ms, x, hot), texture, harmonicOut);
}

struct PlainShaperInput
{
    static float shaperInput (float x, float) noexcept { return x; }
};

struct Kernel12 : detail::Traits12
{
    // A gentle tanh pre-saturation that tightens as the stage gets hot.
    static float shaperInput (float x, float hot) noexcept
    {
        // The negated test also passes x through unchanged when hot is NaN.
        if (! (hot > 0.000001f))
            return x;
        // tanh(xq)/q has unit slope at 0, so small samples pass almost unchanged and large ones
        // level off at ±1/q; q runs from 0.35 at hot 0 to 3.15 at hot 1.
        const float q = 2.8f * (hot * hot) + 0.35f;
        return std::tanh (x * q) / q;
    }

    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        // The argument is 0 at −62 dB and 1 at −40 dB; the profile is scaled by 0.5 + 0.5w, so
        // quiet passages keep half of it.
        const float w = detail::smooth ((v.envelopeDb + 62.0f) / 22.0f);
        const float lowShare = v.lowShape;
        // e ramps from 0 at lowShape 0.25 to 1 at 0.6, and through smooth it lowers the low-driven
        // T3 weight by up to 0.35.
        const float e = clampf ((lowShare - 0.25f) / 0.35f, 0.0f, 1.0f);
        const float f2 = v.highRatio * v.highRatio;
        const float t2 = v.t2();
        const float t3 = v.t3();

        const float profile = harmonic (HarmonicSet::twelve, v.t) + std::sqrt (lowShare) * lowShare * 0.001192f * t2
                            + (f2 * f2 * 4.48e-05f + 2.42e-05f - 6.90317e-05f
                               + (1.0f - detail::smooth (e) * 0.35f) * lowShare * 0.001936f) * t3;
        // Added after the w scaling, so it depends only on hot and the peak level and is zero at
        // hot 0.
        const float heat = ((0.07f * v.hot + 0.006f) * v.hot * t3 + 0.018f * v.hot * t2) * v.peakLevel;
        return { profile * v.peakLevel * (0.5f * w + 0.5f) + heat };
    }
};

struct Kernel73 : detail::Traits73, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        const float d = powerCurve (PowerCurve::seventyThree, v.base);
        // The argument is 0 at d = 0.75 and 1 at d = 1, so the high set fades in over the top
        // quarter, and the same value cuts the gain by up to 0.118 dB.
        const float high = detail::smooth (4.0f * d - 3.0f);
        const float lo = harmonic (HarmonicSet::seventyThreeLow, v.t);
        const float hi = harmonic (HarmonicSet::seventyThreeHigh, v.t);
        // The table position runs from 12 to 16 as d runs from 0 to 1.
        const float harm = interpolate17 (amountTable73, 4.0f * d + 12.0f) * 0.01f
                         * (0.08f * v.highRatio + 0.92f + 0.04f * v.lowShape) * (lo + (hi - lo) * high) * v.peakLevel;
        return { harm, 0.0f, decibelsToLinear (-0.118f * high) };
    }
};

struct KernelP1 : detail::TraitsP1, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        const float d = powerCurve (PowerCurve::p1, v.base);
        // index runs 2..16 for d 0..1; g's argument is 0 at index 8 and 1 at 16.
        const float index = 14.0f * d + 2.0f;
        const float g = detail::smooth ((index - 8.0f) * 0.125f);
        const float lo = harmonic (HarmonicSet::p1Low, v.t);
        const float hi = harmonic (HarmonicSet::p1High, v.t);
        const float harm = (lo + g * (hi - lo)) * interpolate17 (amountTableP1, index) * 0.01f
                         * (0.04f * v.highRatio + 0.96f) * v.peakLevel;
        return { harm };
    }
};

struct Kernel25 : detail::Traits25, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        // index runs 8..16 for a curve value of 0..1; high's argument is 0 at 14 and 1 at 15.
        const float index = powerCurve (PowerCurve::twentyFive, v.base) * 8.0f + 8.0f;
        const float high = detail::smooth (index - 14.0f);
        const float lo = harmonic (HarmonicSet::twentyFiveLow, v.t);
        const float hi = harmonic (HarmonicSet::twentyFiveHigh, v.t);
        const float harm = (lo + high * (hi - lo)) * interpolate17 (amountTable25, index) * 0.01f
                         * (0.06f * v.highRatio + 0.94f + 0.03f * v.lowShape) * v.peakLevel;
        // x minus its 1800 low-pass, plus a share of the 28b low-pass, scaled by hot, so the term
        // is zero at hot 0.
        const float extra = ((v.x - v.lowpass1800) * 0.01f + v.lowpass28b * 0.012f) * v.hot;
        return { harm, extra, decibelsToLinear (interpolate17 (gainDbTable25, index)) };
    }
};

struct KernelGR : detail::TraitsGR, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        // level runs 12..48; blend's input is 0 up to 39 and 1 from 48 on, then shaped by the
        // grBlend curve.
        const float level = powerCurve (PowerCurve::grLevel, v.base) * 36.0f + 12.0f;
        const float blend = detail::smooth (clampf (powerCurve (PowerCurve::grBlend, clampf ((level - 39.0f) / 9.0f, 0.0f, 1.0f)), 0.0f, 1.0f));
        const float lo = harmonic (HarmonicSet::grLow, v.t);
        const float hi = harmonic (HarmonicSet::grHigh, v.t);
        const float harm = (0.05f * v.highRatio + 0.95f + 0.05f * v.lowShape) * interpolate49 (amountTableGR, level) * 0.01f
                         * (lo + blend * (hi - lo)) * v.peakLevel;
        const float extra = ((v.x - v.lowpass1800) * 0.055f + v.lowpass28b * 0.02f) * v.hot;
        return { harm, extra, decibelsToLinear (interpolate49 (gainDbTableGR, level)) };
    }
};

struct KernelRed : detail::TraitsRed, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        // A fixed T3/T2 mix whose weight rises from 0.0025 at hot 0 to 0.0045 at hot 1.
        return { (0.88f * v.t3() + 0.36f * v.t2()) * (0.002f * v.hot + 0.0025f) * v.peakLevel * 0.01f };
    }
};

struct Kernel4K : detail::Traits4K, PlainShaperInput
{
    static KernelTerms terms (const SkeletonValues& v) noexcept
    {
        // The argument is 0 at base 0.3 and 1 at base 1; bs sets the amount curve and cuts the
        // gain by up to 0.93 dB.
        const float bs = detail::smooth ((v.base - 0.3f) / 0.7f);
        const float harm = (1.98f * powerCurve (PowerCurve::fourK, bs) + 0.02f) * v.peakLevel * 0.01f
                         * (0.16f * v.t7() + 0.36f * v.t5() + 0.91f * v.t3());
        const float extra = ((v.x - v.lowpass1800) * 0.018f + v.lowpass28b * 0.008f) * v.hot;
        return { harm, extra, decibelsToLinear (-0.93f * bs) };
    }
};

} // namespace

float circuitTanhShaper (float a, Circuit circuit, float amount) noexcept
{
    return detail::tanhShaper (a, circuit, amount);
}

// Skeleton kernels ignore channel and params; the shared signature lets all of them sit in
// CircuitColourKernel.
#define VELMOR_SKELETON_KERNEL(name, Kernel)                                                                              \
    float name (const ColourCoefficients& c, float x, CircuitColourState& s, int, float hA, float drive, float texture, \
                const float*, float* harmonicOut) noexcept                                                               \
    {                                                                                                                     \
        return runSkeleton<Kernel> (c, x, s, hA, drive, texture, harmonicOut);                                           \
    }

VELMOR_SKELETON_KERNEL (circuitColour12, Kernel12)
VELMOR_SKELETON_KERNEL (circuitColour73, Kernel73)
VELMOR_SKELETON_KERNEL (circuitColourP1, KernelP1)
VELMOR_SKELETON_KERNEL (circuitColour25, Kernel25)
VELMOR_SKELETON_KERNEL (circuitColourGR, KernelGR)
VELMOR_SKELETON_KERNEL (circuitColourRed, KernelRed)
VELMOR_SKELETON_KERNEL (circuitColour4K, Kernel4K)

#undef VELMOR_SKELETON_KERNEL

float circuitColourTR (const ColourCoefficients& c, float x, CircuitColourState& s, int channel, float hA, float drive,
                       float texture, const float params[3], float* harmonicOut) noexcept
{
    // "TR" takes channel and params, which the skeleton kernels ignore.
    return detail::transformerColour (c, x, s, channel, hA, drive, texture, params, harmonicOut);
}

CircuitColourKernel circuitColourKernel (Circuit circuit) noexcept
{
    // One per row of the circuit table, in its order.
    static constexpr auto kernels = std::to_array<CircuitColourKernel> ({ circuitColour12, circuitColour73, circuitColourP1, circuitColour25,
                                                                           circuitColourGR, circuitColourTR, circuitColourRed, circuitColour4K });
    // Only the count is checked; the order must match circuitSlot by hand, and "TR" sits sixth
    // here, unlike in the macro list above.
    static_assert (kernels.size() == circuits.size(), "every circuit has a per-sample kernel");
    return kernels[circuitSlot (circuit)];
}
} // namespace velmor::pre
