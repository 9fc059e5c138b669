/*
 * Computes, for each colour kernel form, three per-sample arrays from values the earlier stages
 * left in Scratch and ChannelWork: the harmonic term s.harm, the extra term s.extra and the extra
 * gain s.extraGain. Table lookups (harmonic segments, power curves, decibel gains) run as their
 * own passes. The arithmetic loops then read the results back from the reusable temporaries a to
 * e. Within each form, the passes must run in the order written, because later loops read what
 * earlier ones stored. kernelTerms picks the form at compile time from the circuit's traits.
 */
#pragma once

// The colour kernels' block form, part 3 of 4: what sets the kernel forms
// apart, one stage per form: its harmonic term, extra term and extra gain over
// a chunk. Each stage is a few short loops over the chunk's groups of eight
// samples: one group's chain of dependent operations is long, and short loops
// of independent groups let the processor overlap them instead of waiting on
// each chain in turn.

#include "colour_block_followers.h"
#include "colour_block_primitives.h"
#include "colour_kernel_block.h"

namespace velmor::pre::detail
{
// Being inline, this namespace lets callers name its members as velmor::pre::detail ones, while
// the target namespace still appears in their full names.
inline namespace VELMOR_SIMD_TARGET
{
// Intermediate values of a chunk, one per sample.
struct Scratch
{
    // The 32-byte alignment starts every group of eight floats on an eight-float vector boundary.
    // Each array holds chunkSize samples.
    alignas (32) float t[chunkSize], peakLevel[chunkSize], lowShape[chunkSize], highRatio[chunkSize], envelopeDb[chunkSize];
    alignas (32) float base[chunkSize], hot[chunkSize], levelDb[chunkSize], levelGain[chunkSize], shaperAmount[chunkSize],
        smear[chunkSize];
    alignas (32) float a[chunkSize], b[chunkSize], c[chunkSize], d[chunkSize], e[chunkSize];
    alignas (32) float harm[chunkSize], extra[chunkSize], extraGain[chunkSize];
};

// The step runs once per group of eight starting at 0. A count that is not a multiple of eight
// still processes a whole last group, so the arrays must hold valid values up to the next multiple
// of eight.
template <typename Step>
inline void eachGroup (size_t count, Step&& step) noexcept
{
    for (size_t i = 0; i < count; i += 8)
        step (i);
}

template <typename S>
struct ColourCircuitTerms
{
    VELMOR_SIMD_OPERATIONS (S);
    using P = ColourPrimitives<S>;

    // ((x - lowpass1800) high + lowpass28b low) hot: the band smear of "25", "GR" and "4K".
    static V bandExtra (const ChannelWork& w, const Scratch& s, size_t i, float highPart, float lowPart) noexcept
    {
        // The input minus its 1800 low-pass (the part above it) is scaled by highPart, the 28
        // low-pass is scaled by lowPart, and their sum is scaled by hot.
        return mul (add (mul (sub (load (w.x + i), load (w.lowpass1800 + i)), splat (highPart)), mul (load (w.lowpass28b + i), splat (lowPart))),
                    load (s.hot + i));
    }

    static void harmonicPass (HarmonicSet set, const float* t, float* out, size_t count) noexcept
    {
        const HermiteSegment* table = harmonicSegments (set);
        eachGroup (count, [&] (size_t i) { store (out + i, P::harmonicOf (table, load (t + i))); });
    }

    static void harmonicPairPass (HarmonicSet first, HarmonicSet second, const float* t, float* a, float* b, size_t count) noexcept
    {
        const HermiteSegment* firstTable = harmonicSegments (first);
        const HermiteSegment* secondTable = harmonicSegments (second);
        eachGroup (count, [&] (size_t i)
        {
            V va, vb;
            P::harmonicPairOf (firstTable, secondTable, load (t + i), va, vb);
            store (a + i, va);
            store (b + i, vb);
        });
    }

    static void powerCurvePass (PowerCurve curve, const float* x, float* out, size_t count) noexcept
    {
        eachGroup (count, [&] (size_t i) { store (out + i, P::powerCurveOf (curve, load (x + i))); });
    }

    static void gainPass (const float* decibels, float* out, size_t count) noexcept
    {
        eachGroup (count, [&] (size_t i) { store (out + i, P::gainOf (load (decibels + i))); });
    }

    // "12"
    static void twelveTerms (const ChannelWork&, Scratch& s, size_t count) noexcept
    {
        const V zero = splat (0.0f), one = splat (1.0f);
        harmonicPass (HarmonicSet::twelve, s.t, s.a, count);
        eachGroup (count, [&] (size_t i)
        {
            const V t = load (s.t + i), hot = load (s.hot + i), peakLevel = load (s.peakLevel + i);
            // The argument is 0 at an envelope of -62 dB and 1 at -40 dB. Below, it blends the
            // profile between half and full weight (0.5 + 0.5 w12).
            const V w12 = P::smoothOf (mul (add (load (s.envelopeDb + i), splat (62.0f)), splat (1.0f / 22.0f)));
            const V lowShare = load (s.lowShape + i);
            // The low share is mapped onto 0..1: 0.25 gives 0 and 0.60 gives 1.
            const V e = P::clampOf (mul (sub (lowShare, splat (0.25f)), splat (1.0f / 0.35f)), 0.0f, 1.0f);
            const V highRatio = load (s.highRatio + i);
            const V f2 = mul (highRatio, highRatio);
            const V t2 = P::t2Of (t), t3 = P::t3Of (t);
            const V even = mul (mul (mul (squareRoot (lowShare), lowShare), splat (0.001192f)), t2);
            const V oddWeight = add (sub (add (mul (mul (f2, f2), splat (4.48e-05f)), splat (2.42e-05f)), splat (6.90317e-05f)),
                                     mul (mul (sub (one, mul (P::smoothOf (e), splat (0.35f))), lowShare), splat (0.001936f)));
            // The profile is the odd weight times t3, plus the "12" harmonic-table term and the
            // even term.
            const V profile = multiplyAdd (oddWeight, t3, add (load (s.a + i), even));
            const V heat = mul (add (mul (mul (add (mul (splat (0.07f), hot), splat (0.006f)), hot), t3), mul (mul (splat (0.018f), hot), t2)),
                                peakLevel);
            // The harmonic term is profile x peakLevel x (0.5 + 0.5 w12) plus the heat term. "12"
            // has no extra term and unity extra gain.
            store (s.harm + i, multiplyAdd (mul (profile, peakLevel), multiplyAdd (splat (0.5f), w12, splat (0.5f)), heat));
            store (s.extra + i, zero);
            store (s.extraGain + i, one);
        });
    }

    // "73"
    static void seventyThreeTerms (const ChannelWork&, Scratch& s, size_t count) noexcept
    {
        const V zero = splat (0.0f);
        powerCurvePass (PowerCurve::seventyThree, s.base, s.a, count);
        harmonicPairPass (HarmonicSet::seventyThreeLow, HarmonicSet::seventyThreeHigh, s.t, s.b, s.c, count);
        eachGroup (count, [&] (size_t i)
        {
            const V d = load (s.a + i);
            // The crossfade argument 4d - 3 is 0 at d = 0.75 and 1 at d = 1. It is kept in s.d for
            // the second loop.
            const V high = P::smoothOf (sub (mul (splat (4.0f), d), splat (3.0f)));
            store (s.d + i, high);
            // The extra gain is -0.118 x high in decibels, handed to gainPass through s.e.
            store (s.e + i, mul (splat (-0.118f), high));
        });
        gainPass (s.e, s.extraGain, count);
        eachGroup (count, [&] (size_t i)
        {
            const V d = load (s.a + i), lo = load (s.b + i), hi = load (s.c + i), high = load (s.d + i);
            // The 17-entry amount table is read at 4d + 12, which runs from index 12 at d = 0 to
            // the last entry, index 16, at d = 1.
            const V amount = P::template interpolateOf<17> (paddedAmount73, multiplyAdd (splat (4.0f), d, splat (12.0f)));
            const V weight = multiplyAdd (splat (0.04f), load (s.lowShape + i), multiplyAdd (splat (0.08f), load (s.highRatio + i), splat (0.92f)));
            // The term multiplyAdd (hi - lo, high, lo) crossfades from the low to the high
            // harmonic set as high rises.
            store (s.harm + i, mul (mul (mul (mul (amount, splat (0.01f)), weight), multiplyAdd (sub (hi, lo), high, lo)), load (s.peakLevel + i)));
            store (s.extra + i, zero);
        });
    }

    // "P1"
    static void p1Terms (const ChannelWork&, Scratch& s, size_t count) noexcept
    {
        const V zero = splat (0.0f), one = splat (1.0f);
        powerCurvePass (PowerCurve::p1, s.base, s.a, count);
        harmonicPairPass (HarmonicSet::p1Low, HarmonicSet::p1High, s.t, s.b, s.c, count);
        eachGroup (count, [&] (size_t i)
        {
            // The index runs from 2 at a = 0 to 16 at a = 1, and the same index drives both the
            // crossfade and the amount table.
            const V index = multiplyAdd (splat (14.0f), load (s.a + i), splat (2.0f));
            // The crossfade argument (index - 8) / 8 is 0 at index 8 and 1 at index 16.
            const V g = P::smoothOf (mul (sub (index, splat (8.0f)), splat (0.125f)));
            const V lo = load (s.b + i), hi = load (s.c + i);
            store (s.harm + i, mul (mul (mul (mul (add (lo, mul (g, sub (hi, lo))), P::template interpolateOf<17> (paddedAmountP1, index)), splat (0.01f)),
                                         add (mul (splat (0.04f), load (s.highRatio + i)), splat (0.96f))),
                                    load (s.peakLevel + i)));
            store (s.extra + i, zero);
            store (s.extraGain + i, one);
        });
    }

    // "25"
    static void twentyFiveTerms (const ChannelWork& w, Scratch& s, size_t count) noexcept
    {
        powerCurvePass (PowerCurve::twentyFive, s.base, s.a, count);
        harmonicPairPass (HarmonicSet::twentyFiveLow, HarmonicSet::twentyFiveHigh, s.t, s.b, s.c, count);
        eachGroup (count, [&] (size_t i)
        {
            // The index runs from 8 at a = 0 to 16 at a = 1.
            const V index = multiplyAdd (load (s.a + i), splat (8.0f), splat (8.0f));
            V gainDb, amount;
            P::interpolatePairOf (gainDbAndAmount25, index, gainDb, amount);
            store (s.d + i, index);
            store (s.e + i, gainDb);
            // The power-curve value in s.a is already loaded, so overwriting it with the amount is
            // safe. It is also needed, because the second loop reads the amount from s.a.
            store (s.a + i, amount);
        });
        gainPass (s.e, s.extraGain, count);
        eachGroup (count, [&] (size_t i)
        {
            const V index = load (s.d + i);
            // The crossfade argument is 0 at index 14 and 1 at index 15, so only the top of the
            // range moves toward the high set.
            const V high = P::smoothOf (sub (index, splat (14.0f)));
            const V lo = load (s.b + i), hi = load (s.c + i);
            const V weight = multiplyAdd (splat (0.03f), load (s.lowShape + i), multiplyAdd (splat (0.06f), load (s.highRatio + i), splat (0.94f)));
            store (s.harm + i, mul (mul (mul (mul (add (lo, mul (high, sub (hi, lo))), load (s.a + i)), splat (0.01f)), weight),
                                    load (s.peakLevel + i)));
            store (s.extra + i, bandExtra (w, s, i, 0.01f, 0.012f));
        });
    }

    // "GR"
    static void grTerms (const ChannelWork& w, Scratch& s, size_t count) noexcept
    {
        powerCurvePass (PowerCurve::grLevel, s.base, s.a, count);
        eachGroup (count, [&] (size_t i)
        {
            // The level runs from 12 at a = 0 to 48 at a = 1, and it indexes the gain and amount
            // table.
            const V level = multiplyAdd (load (s.a + i), splat (36.0f), splat (12.0f));
            // The blend is 0 up to level 39 and reaches 1 at level 48. It is reshaped in place by
            // the grBlend curve in the next pass.
            store (s.d + i, P::clampOf (mul (sub (level, splat (39.0f)), splat (1.0f / 9.0f)), 0.0f, 1.0f));
            V gainDb, amount;
            P::interpolatePairOf (gainDbAndAmountGR, level, gainDb, amount);
            store (s.e + i, gainDb);
            store (s.a + i, amount);
        });
        // This pass reads and writes s.d in place, so it must follow the loop above and precede
        // the final loop.
        powerCurvePass (PowerCurve::grBlend, s.d, s.d, count);
        gainPass (s.e, s.extraGain, count);
        harmonicPairPass (HarmonicSet::grLow, HarmonicSet::grHigh, s.t, s.b, s.c, count);
        eachGroup (count, [&] (size_t i)
        {
            // The curved blend is clamped back into 0..1 before smoothing.
            const V blend = P::smoothOf (P::clampOf (load (s.d + i), 0.0f, 1.0f));
            const V lo = load (s.b + i), hi = load (s.c + i);
            const V weight = multiplyAdd (splat (0.05f), load (s.lowShape + i), multiplyAdd (splat (0.05f), load (s.highRatio + i), splat (0.95f)));
            store (s.harm + i, mul (mul (mul (mul (weight, load (s.a + i)), splat (0.01f)), add (lo, mul (blend, sub (hi, lo)))),
                                    load (s.peakLevel + i)));
            store (s.extra + i, bandExtra (w, s, i, 0.055f, 0.02f));
        });
    }

    // "RED"
    static void redTerms (const ChannelWork&, Scratch& s, size_t count) noexcept
    {
        const V zero = splat (0.0f), one = splat (1.0f);
        eachGroup (count, [&] (size_t i)
        {
            const V t = load (s.t + i);
            // There is no table here: a fixed mix of 0.88 t3 and 0.36 t2.
            const V shape = multiplyAdd (splat (0.88f), P::t3Of (t), mul (splat (0.36f), P::t2Of (t)));
            // The scale grows with hot, from 0.0025 at hot = 0 to 0.0045 at hot = 1. "RED" has no
            // extra term and unity extra gain.
            store (s.harm + i, mul (mul (mul (shape, multiplyAdd (splat (0.002f), load (s.hot + i), splat (0.0025f))), load (s.peakLevel + i)), splat (0.01f)));
            store (s.extra + i, zero);
            store (s.extraGain + i, one);
        });
    }

    // "4K"
    static void fourKTerms (const ChannelWork& w, Scratch& s, size_t count) noexcept
    {
        eachGroup (count, [&] (size_t i)
        {
            // The argument is 0 at base 0.3 and 1 at base 1.0. The extra gain falls by up to 0.93
            // dB as it rises.
            const V bs = P::smoothOf (mul (sub (load (s.base + i), splat (0.3f)), splat (1.0f / 0.7f)));
            store (s.d + i, bs);
            store (s.e + i, mul (splat (-0.93f), bs));
        });
        powerCurvePass (PowerCurve::fourK, s.d, s.a, count);
        gainPass (s.e, s.extraGain, count);
        eachGroup (count, [&] (size_t i)
        {
            const V t = load (s.t + i);
            const V odd = multiplyAdd (splat (0.91f), P::t3Of (t), multiplyAdd (splat (0.16f), P::t7Of (t), mul (splat (0.36f), P::t5Of (t))));
            // The odd-harmonic mix is scaled by 1.98 a + 0.02, which is 0.02 at a = 0 and 2.0 at a
            // = 1.
            store (s.harm + i, mul (mul (mul (multiplyAdd (splat (1.98f), load (s.a + i), splat (0.02f)), load (s.peakLevel + i)), splat (0.01f)), odd));
            store (s.extra + i, bandExtra (w, s, i, 0.018f, 0.008f));
        });
    }

    // The harmonic term, extra term and extra gain of the kernel form the
    // circuit's row names, into s.harm, s.extra and s.extraGain.
    template <typename Traits>
    static void kernelTerms (const ChannelWork& w, Scratch& s, size_t count) noexcept
    {
        using Form = ColourKernelForm;
        // Only the matching branch is compiled. Any form other than the six named falls to the
        // static_assert unless it is fourK.
        if constexpr (Traits::form == Form::twelve)
            twelveTerms (w, s, count);
        else if constexpr (Traits::form == Form::seventyThree)
            seventyThreeTerms (w, s, count);
        else if constexpr (Traits::form == Form::p1)
            p1Terms (w, s, count);
        else if constexpr (Traits::form == Form::twentyFive)
            twentyFiveTerms (w, s, count);
        else if constexpr (Traits::form == Form::greatRiver)
            grTerms (w, s, count);
        else if constexpr (Traits::form == Form::red)
            redTerms (w, s, count);
        else
        {
            // The transformer form runs a skeleton of its own; any other form
            // needs its terms here.
            static_assert (Traits::form == Form::fourK, "a colour kernel form without terms");
            fourKTerms (w, s, count);
        }
    }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::pre::detail
