#pragma once

// The colour kernels' block form, part 4 of 4: the shared skeleton and the
// transformer form over a chunk, and the block loop that runs the followers,
// the stages and the DC blocker chunk by chunk, for the form each circuit's
// row names. Everything follows the per-sample kernels formula by formula, in
// the same order of operations, except that a division by a constant is a
// multiplication by its reciprocal and the two ratios over the envelope share
// one division (a few float ulps apart, far inside what the block form may
// differ by). Where the source spells a
// multiply-add (multiplyAdd), the AVX2 build fuses it and the baseline build
// rounds twice: the polynomials and filters the stages wait on take half the
// steps on processors that have FMA. The two builds stay within float
// rounding of each other (tests compare them); nothing else is fused (the
// kernel sources compile without floating-point contraction), so each build
// gives the same bits on every processor that runs it.

#include "colour_block_circuit_terms.h"
#include "colour_block_followers.h"
#include "colour_block_primitives.h"
#include "colour_kernel_parts.h"
#include "colour_kernel_traits.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace velmor::pre::detail
{
inline namespace VELMOR_SIMD_TARGET
{
template <typename S>
struct ColourBlockStages
{
    VELMOR_SIMD_OPERATIONS (S);
    using P = ColourPrimitives<S>;
    using T = ColourCircuitTerms<S>;
    using F = ColourFollowers<S>;

    // circuitTanhShaper for one circuit on eight lanes; `needed` marks the
    // lanes where the shaper takes part (elsewhere the input passes).
    template <Circuit circuit>
    static V tanhShaperOf (V a, V e, V needed) noexcept
    {
        constexpr auto k = circuitSlot (circuit);
        const auto& row = circuitDriveTable()[k];
        const V d = splat (circuitDrive[k]);
        V tanhSymmetric, tanhAsymmetric;
        P::tanhPairOf (mul (d, a), mul (add (a, splat (circuitBias[k])), d), row.biasExponential, tanhSymmetric, tanhAsymmetric);
        const V symmetric = mul (tanhSymmetric, splat (1.0f / row.symmetricNorm));
        const V asymmetric = mul (sub (tanhAsymmetric, splat (row.asymmetricOffset)), splat (1.0f / row.asymmetricNorm));
        const V h = P::clampOf (multiplyAdd (sub (asymmetric, symmetric), splat (circuitAsymmetryWeight[k]), symmetric), -1.35f, 1.35f);
        return select (needed, multiplyAdd (sub (h, a), e, a), a);
    }

    // The shaper where it takes part, with the "12" form's gentle
    // pre-saturation (which tightens as the stage gets hot); the input
    // elsewhere.
    template <Circuit circuit>
    static V shapeLanes (V x, V hot, V amount) noexcept
    {
        const V e = P::smoothOf (amount);
        const V shaping = cmpgt (e, splat (0.000001f));
        if constexpr (definitionOf (circuit).kernelForm == ColourKernelForm::twelve)
        {
            const V saturating = cmpgt (hot, splat (0.000001f));
            if (laneMask (bitOr (shaping, saturating)) == 0)
                return x;
            const V q = multiplyAdd (splat (2.8f), mul (hot, hot), splat (0.35f));
            x = select (saturating, div (P::tanhOf (mul (x, q)), q), x);
        }
        else if (laneMask (shaping) == 0)
        {
            return x;
        }
        return tanhShaperOf<circuit> (x, e, shaping);
    }

    template <typename Traits>
    static void skeletonStages (ChannelWork& w, Scratch& s, size_t count, float hA, float drive, float texture, bool capturing) noexcept
    {
        eachGroup (count, [&] (size_t i)
        {
            const V x = load (w.x + i);
            const V peakLevel = P::maxOf (load (w.peak + i), splat (0.0001f));
            store (s.peakLevel + i, peakLevel);
            store (s.t + i, P::clampOf (div (x, peakLevel), -1.0f, 1.0f));
            const V inverseEnvelope = div (splat (1.0f), P::maxOf (load (w.envelope + i), splat (0.00001f)));
            const V v = P::clampOf (mul (mul (load (w.lowEnvelope + i), inverseEnvelope), splat (1.23f)), 0.0f, 1.0f);
            const V v2 = mul (v, v);
            const V shape = sub (add (mul (mul (splat (0.45f), v), sub (splat (1.0f), v)), mul (v2, add (mul (splat (0.6f), mul (v2, v2)), splat (0.4f)))),
                                 splat (0.0154f));
            store (s.lowShape + i, P::clampOf (mul (shape, splat (1.0f / 0.9846f)), 0.0f, 1.0f));
            store (s.highRatio + i, P::clampOf (mul (mul (load (w.highEnvelope + i), inverseEnvelope), splat (1.0f / 0.875f)), 0.0f, 1.0f));
        });

        eachGroup (count, [&] (size_t i) { store (s.envelopeDb + i, P::decibelsOf (load (w.envelope + i), -120.0f)); });

        eachGroup (count, [&] (size_t i)
        {
            const V base = P::clampOf (add (add (mul (add (sub (load (s.envelopeDb + i), splat (12.0f)), splat (27.0f)), splat (1.0f / 36.0f)), splat (hA)),
                                         splat (drive)),
                                    0.0f, 1.0f);
            const V hot = P::smoothOf (mul (sub (base, splat (0.75f)), splat (4.0f)));
            store (s.base + i, base);
            store (s.hot + i, hot);
            store (s.levelDb + i, mul (P::negate (multiplyAdd (splat (Traits::k1), hot, splat (Traits::k0))), P::clampOf (load (w.envelopeSmooth + i), 0.0f, 1.0f)));
            store (s.shaperAmount + i,
                   mul (add (mul (sub (add (mul (squareRoot (load (s.lowShape + i)), splat (0.68f)), splat (0.32f)), splat (1.0f)), splat (Traits::ks)), splat (1.0f)),
                        P::smoothOf (mul (sub (base, splat (Traits::b0)), splat (1.0f / shaperSpan<Traits>)))));
            store (s.smear + i, mul (sub (load (w.lowpass6ms + i), load (w.x + i)), multiplyAdd (splat (0.012f), hot, splat (0.0012f))));
        });

        T::gainPass (s.levelDb, s.levelGain, count);
        T::template kernelTerms<Traits> (w, s, count);

        // The shaper in a pass of its own: its chain is long and takes most
        // registers.
        float* const shapedSamples = s.b;
        eachGroup (count, [&] (size_t i) { store (shapedSamples + i, shapeLanes<Traits::circuit> (load (w.x + i), load (s.hot + i), load (s.shaperAmount + i))); });

        const V textureScale = splat (texture * 0.01f);
        eachGroup (count, [&] (size_t i)
        {
            const V harm = load (s.harm + i);
            const V levelGain = load (s.levelGain + i), extraGain = load (s.extraGain + i);
            const V shaped = load (shapedSamples + i);
            store (w.coloured + i,
                   mul (mul (add (shaped, mul (textureScale, add (add (harm, load (s.smear + i)), load (s.extra + i)))), levelGain), extraGain));

            // The harmonic component is only wanted while a capture runs.
            if (! capturing)
                return;
            if constexpr (Traits::writesHarmonic)
                store (w.harmonic + i, P::finiteOrZero (mul (mul (mul (textureScale, harm), levelGain), extraGain)));
            else
                store (w.harmonic + i, splat (0.0f));
        });
    }

    // The transformer form ("TR"): the transformer pair on the signal raised by
    // the headroom gain.
    template <typename Traits>
    static void transformerStages (ChannelWork& w, Scratch& s, size_t count, int channel, float hA, float drive, float texture,
                                   const float* params, bool capturing) noexcept
    {
        const float g = params[0], gInverse = params[1], gz = params[2];
        const V textureScale = splat (texture * 0.01f);
        const float gzClamped = detail::clampf (gz, 0.35f, 4.0f);

        eachGroup (count, [&] (size_t i)
        {
            store (s.a + i, P::decibelsOf (load (w.trEnvelope + i), -100.0f));
            store (s.envelopeDb + i, P::decibelsOf (load (w.envelope + i), -120.0f));
        });

        eachGroup (count, [&] (size_t i)
        {
            const V xg = mul (load (w.x + i), splat (g));
            const V j = P::smoothOf (mul (add (sub (load (s.a + i), splat (12.0f)), splat (30.0f)), splat (1.0f / 24.0f)));
            const V lowShare = P::clampOf (mul (div (P::absOf (load (w.trLowpass180b + i)), P::maxOf (P::absOf (xg), splat (0.001f))), splat (1.3f)), 0.0f, 1.0f);
            const V peakLevel = P::maxOf (load (w.trPeak + i), splat (0.025f));
            store (s.t + i, P::clampOf (div (xg, peakLevel), -1.0f, 1.0f));
            store (s.peakLevel + i, peakLevel);
            store (s.base + i, j);
            store (s.lowShape + i, P::smoothOf (lowShare));
            store (s.levelDb + i, mul (mul (splat (-0.05f), j), splat (gzClamped)));
        });

        T::gainPass (s.levelDb, s.levelGain, count);
        T::harmonicPairPass (HarmonicSet::trLowFrequency, HarmonicSet::trBase, s.t, s.b, s.c, count);

        eachGroup (count, [&] (size_t i)
        {
            const V j = load (s.base + i), lowWeight = load (s.lowShape + i), k = load (s.levelGain + i);
            const V profile = multiplyAdd (load (s.b + i), lowWeight, load (s.c + i));
            const V blend = mul (profile, mul (mul (multiplyAdd (splat (0.55f), j, splat (0.45f)), j), splat (gz)));
            const V harm = mul (mul (textureScale, blend), load (s.peakLevel + i));
            if (capturing)
                store (w.harmonic + i, P::finiteOrZero (mul (mul (harm, splat (gInverse)), k)));

            const V base = P::clampOf (add (add (mul (add (sub (load (s.envelopeDb + i), splat (12.0f)), splat (27.0f)), splat (1.0f / 36.0f)), splat (hA)), splat (drive)),
                                    0.0f, 1.0f);
            const V xg = mul (load (w.x + i), splat (g));
            store (s.d + i, mul (mul (add (harm, xg), splat (gInverse)), k));
            store (s.e + i, mul (mul (multiplyAdd (lowWeight, splat (0.72f), splat (0.28f)), sub (base, splat (0.84f))), splat (1.0f / 0.16f)));
        });

        const V sideTrim = splat (channel == 1 ? 0.9908319449f : 1.0f); // the two sides are not quite matched
        eachGroup (count, [&] (size_t i)
        {
            V out = shapeLanes<Traits::circuit> (load (s.d + i), splat (0.0f), load (s.e + i));
            if (channel == 1)
                out = mul (out, sideTrim);
            store (w.coloured + i, select (P::isFiniteMask (out), P::clampOf (out, -8.0f, 8.0f), splat (0.0f)));
        });
    }

    //==============================================================================

    template <typename Traits>
    static void runBlock (const ColourBlockArguments& args) noexcept
    {
        constexpr bool transformer = Traits::form == ColourKernelForm::transformer;
        const auto& c = *args.coefficients;
        const int channels = args.channels;
        CircuitColourState s[2] { args.states[0], channels > 1 ? args.states[1] : CircuitColourState {} };
        ChannelWork w[2];
        Scratch scratch;
        typename F::PendingDcBlock pending;
        if (channels < 2) // the DC blocker reads both channels' lanes; a mono block's second is silence
            std::fill (std::begin (w[1].coloured), std::end (w[1].coloured), 0.0f);

        for (size_t start = 0; start < args.numSamples; start += chunkSize)
        {
            const size_t count = std::min (chunkSize, args.numSamples - start);
            F::template runFollowers<transformer> (c, s, args.data, start, count, channels, transformer ? args.params[0] : 1.0f, w, pending);

            for (int ch = 0; ch < channels; ++ch)
            {
                const bool capturing = args.captured[ch] != nullptr;
                if constexpr (transformer)
                    transformerStages<Traits> (w[ch], scratch, count, ch, args.hA, args.drive, args.texture, args.params, capturing);
                else
                    skeletonStages<Traits> (w[ch], scratch, count, args.hA, args.drive, args.texture, capturing);

                if (capturing)
                    std::copy (w[ch].harmonic, w[ch].harmonic + count, args.captured[ch] + start);
            }

            pending = { start, count };
        }
        F::runDcBlocker (c.dcBlock, s, w, args.data, pending, channels);

        args.states[0] = s[0];
        if (channels > 1)
            args.states[1] = s[1];
    }

    using BlockRunner = void (*) (const ColourBlockArguments&) noexcept;

    // One block loop per row of the circuit table, in its order.
    template <std::size_t... slot>
    static constexpr std::array<BlockRunner, sizeof...(slot)> blockRunners (std::index_sequence<slot...>) noexcept
    {
        return { &runBlock<KernelTraits<static_cast<Circuit> (slot)>>... };
    }

    static void runColourBlock (Circuit circuit, const ColourBlockArguments& args) noexcept
    {
        if (args.channels <= 0)
            return;

        static constexpr auto runners = blockRunners (std::make_index_sequence<circuits.size()>());
        runners[circuitSlot (circuit)] (args);
    }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::pre::detail
