#pragma once

// The colour kernels' block form, part 2 of 4: the serial part. Only the
// followers and the DC blocker carry from sample to sample; they run
// serially, both channels side by side in the lanes of one vector (the
// attack/release followers and the input's low-passes eight lanes at a time,
// the rest four), and leave their values in per-chunk work arrays for the
// vector stages.

#include "velmor/pre/circuit_colour_state.h"
#include "colour_kernel_block.h"

#include "velmor/common/dsp_helpers.h"
#include "velmor/common/simd/float8.h"

#include <bit>
#include <cstddef>
#include <limits>

namespace velmor::pre::detail
{
inline namespace VELMOR_SIMD_TARGET
{
// Samples per chunk: the work arrays of a chunk stay in the first-level cache.
constexpr size_t chunkSize = 64;

// Per-chunk work arrays, one value per sample and channel.
struct ChannelWork
{
    alignas (32) float x[chunkSize], envelope[chunkSize], peak[chunkSize], envelopeSmooth[chunkSize], lowpass6ms[chunkSize],
        lowpass28b[chunkSize], lowpass1800[chunkSize], lowEnvelope[chunkSize], highEnvelope[chunkSize];
    alignas (32) float trEnvelope[chunkSize], trPeak[chunkSize], trLowpass180b[chunkSize];
    alignas (32) float coloured[chunkSize], harmonic[chunkSize];
};

template <typename S>
struct ColourFollowers
{
    VELMOR_SIMD_OPERATIONS (S);

    // Four one-pole lanes, y = p y + q in with q = 1 - p. Where the build
    // has fused multiply-adds, p y is not rounded on its own: the step each
    // sample waits on is one multiply-add instead of a multiply and an add.
    struct OnePoles
    {
        __m128 p, q;

        static OnePoles of (float c0, float c1) noexcept
        {
            return { _mm_setr_ps (c0, c0, c1, c1), _mm_setr_ps (1.0f - c0, 1.0f - c0, 1.0f - c1, 1.0f - c1) };
        }

        inline __m128 onePole (__m128 y, __m128 in) const noexcept
        {
#if VELMOR_SIMD_HAS_AVX2
            return _mm_fmadd_ps (p, y, _mm_mul_ps (q, in));
#else
            return _mm_add_ps (_mm_mul_ps (p, y), _mm_mul_ps (q, in));
#endif
        }
    };

    // Eight follower lanes in one eight-float vector, y = p y + q in with
    // {p, q} the attack pair where in > y and the release pair elsewhere (a
    // one-pole uses only the attack pair). Both candidates are computed and
    // one is chosen afterwards: the comparison runs beside the multiplies
    // instead of before them, so the step each sample waits on is one
    // multiply-add and one blend.
    struct EightFollowers
    {
        V pAttack, qAttack, pRelease, qRelease;

        inline V onePole (V y, V in) const noexcept { return multiplyAdd (pAttack, y, mul (qAttack, in)); }

        inline V follow (V y, V in) const noexcept
        {
            const V rising = cmpgt (in, y);
            return select (rising, multiplyAdd (pAttack, y, mul (qAttack, in)), multiplyAdd (pRelease, y, mul (qRelease, in)));
        }
    };

    // A decaying peak of a finite, non-negative level: max (in, decay y).
    static inline __m128 peakStep (__m128 y, __m128 in, __m128 decay) noexcept { return _mm_max_ps (in, _mm_mul_ps (decay, y)); }

    static __m128 absOf4 (__m128 x) noexcept { return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

    // Transposes eight rows of four lanes (one row per sample, `stride`
    // floats apart) into four columns of eight samples each: rows j and j + 4
    // side by side, then one transpose per half.
    static void transposeRows (const float* rows, size_t stride, V& c0, V& c1, V& c2, V& c3) noexcept
    {
        auto row = [rows, stride] (size_t j) { return _mm_load_ps (rows + j * stride); };
        c0 = combine (row (0), row (4));
        c1 = combine (row (1), row (5));
        c2 = combine (row (2), row (6));
        c3 = combine (row (3), row (7));
        transposeHalves (c0, c1, c2, c3);
    }

    static void storeColumns (const float* rows, size_t stride, float* c0, float* c1, float* c2, float* c3) noexcept
    {
        V v0, v1, v2, v3;
        transposeRows (rows, stride, v0, v1, v2, v3);
        store (c0, v0);
        store (c1, v1);
        store (c2, v2);
        store (c3, v3);
    }

    // Columns 0 and 1 of eight rows.
    static void storeFirstColumns (const float* rows, size_t stride, float* c0, float* c1) noexcept
    {
        V v0, v1, v2, v3;
        transposeRows (rows, stride, v0, v1, v2, v3);
        store (c0, v0);
        store (c1, v1);
    }

    // A chunk whose coloured samples still wait for the DC blocker.
    struct PendingDcBlock
    {
        size_t start = 0, count = 0;
    };

    // The 7 Hz DC blocker after the kernel, out = (k - previous k) + dc out,
    // for both channels side by side in lanes 0 and 1 (the second channel
    // is computed but not written when mono). Four samples at a time: the
    // differences come from the inputs alone, so only the multiply-add of
    // each sample waits on the one before.
    struct DcBlocker
    {
        __m128 dc, previousIn, out; // lanes {left, right, -, -}

        static DcBlocker from (float dcBlock, const CircuitColourState (&s)[2]) noexcept
        {
            return { _mm_set1_ps (dcBlock), _mm_setr_ps (s[0].dcPrevIn, s[1].dcPrevIn, 0.0f, 0.0f),
                     _mm_setr_ps (s[0].dcPrevOut, s[1].dcPrevOut, 0.0f, 0.0f) };
        }

        void saveTo (CircuitColourState (&s)[2]) const noexcept
        {
            alignas (16) float in[4], o[4];
            _mm_store_ps (in, previousIn);
            _mm_store_ps (o, out);
            s[0].dcPrevIn = in[0];
            s[1].dcPrevIn = in[1];
            s[0].dcPrevOut = o[0];
            s[1].dcPrevOut = o[1];
        }

        static __m128 sanitised (__m128 x) noexcept
        {
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            return _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), _mm_set1_ps (std::numeric_limits<float>::max())));
        }

        inline void step4 (const ChannelWork (&w)[2], float* left, float* right, size_t i) noexcept
        {
            const __m128 l = _mm_loadu_ps (w[0].coloured + i), r = _mm_loadu_ps (w[1].coloured + i);
            const __m128 k01 = _mm_unpacklo_ps (l, r), k23 = _mm_unpackhi_ps (l, r); // {L0 R0 L1 R1}, {L2 R2 L3 R3}
            const __m128 u01 = _mm_sub_ps (k01, _mm_movelh_ps (previousIn, k01));
            const __m128 u23 = _mm_sub_ps (k23, _mm_shuffle_ps (k01, k23, _MM_SHUFFLE (1, 0, 3, 2)));
            const __m128 o0 = _mm_add_ps (u01, _mm_mul_ps (out, dc));
            const __m128 o1 = _mm_add_ps (_mm_movehl_ps (u01, u01), _mm_mul_ps (o0, dc));
            const __m128 o2 = _mm_add_ps (u23, _mm_mul_ps (o1, dc));
            out = _mm_add_ps (_mm_movehl_ps (u23, u23), _mm_mul_ps (o2, dc));
            previousIn = _mm_movehl_ps (k23, k23);

            const __m128 o01 = _mm_movelh_ps (o0, o1), o23 = _mm_movelh_ps (o2, out);
            _mm_storeu_ps (left + i, sanitised (_mm_shuffle_ps (o01, o23, _MM_SHUFFLE (2, 0, 2, 0))));
            if (right != nullptr)
                _mm_storeu_ps (right + i, sanitised (_mm_shuffle_ps (o01, o23, _MM_SHUFFLE (3, 1, 3, 1))));
        }

        inline void step (const ChannelWork (&w)[2], float* left, float* right, size_t i) noexcept
        {
            const __m128 k = _mm_unpacklo_ps (_mm_load_ss (w[0].coloured + i), _mm_load_ss (w[1].coloured + i));
            out = _mm_add_ps (_mm_sub_ps (k, previousIn), _mm_mul_ps (out, dc));
            previousIn = k;
            const __m128 o = sanitised (out);
            _mm_store_ss (left + i, o);
            if (right != nullptr)
                _mm_store_ss (right + i, _mm_shuffle_ps (o, o, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        // Samples from..to of the chunk.
        void run (const ChannelWork (&w)[2], float* left, float* right, size_t from, size_t to) noexcept
        {
            size_t i = from;
            for (; i + 4 <= to; i += 4)
                step4 (w, left, right, i);
            for (; i < to; ++i)
                step (w, left, right, i);
        }
    };

    // The input of both channels (the second silent when mono), non-finite
    // samples as 0, into the work arrays and as rows {left, right, left,
    // right} for the followers.
    static void loadInput (const float* left, const float* right, size_t count, ChannelWork (&w)[2], __m128* rows) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
        auto sanitised = [&] (__m128 x) { return _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), largest)); };

        size_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 l = sanitised (_mm_loadu_ps (left + i));
            const __m128 r = right != nullptr ? sanitised (_mm_loadu_ps (right + i)) : _mm_setzero_ps();
            _mm_storeu_ps (w[0].x + i, l);
            _mm_storeu_ps (w[1].x + i, r);
            const __m128 low = _mm_unpacklo_ps (l, r), high = _mm_unpackhi_ps (l, r);
            rows[i] = _mm_movelh_ps (low, low);
            rows[i + 1] = _mm_movehl_ps (low, low);
            rows[i + 2] = _mm_movelh_ps (high, high);
            rows[i + 3] = _mm_movehl_ps (high, high);
        }
        for (; i < count; ++i)
        {
            const float x0 = sanitiseSample (left[i]);
            const float x1 = right != nullptr ? sanitiseSample (right[i]) : 0.0f;
            w[0].x[i] = x0;
            w[1].x[i] = x1;
            rows[i] = _mm_setr_ps (x0, x1, x0, x1);
        }
    }

    // Runs the followers of both channels (the second a silent dummy when mono)
    // over `count` samples and leaves their values in the work arrays. With
    // `transformer`, the "TR" kernel's own followers run too. The previous
    // chunk's DC blocker runs in the same loop: it is one long chain of
    // dependent steps and the followers are many short ones, so the
    // processor overlaps them.
    template <bool transformer>
    static void runFollowers (const ColourCoefficients& c, CircuitColourState (&s)[2], float* const* data, size_t start, size_t count,
                              int channels, float gain, ChannelWork (&w)[2], PendingDcBlock pending) noexcept
    {
        const OnePoles smoothAnd28 = OnePoles::of (c.envelopeSmoothing, c.lowpass28);
        const OnePoles trSecond = OnePoles::of (c.lowpass180, c.lowpass180);

        // The attack/release followers side by side: [envelope, lowEnvelope |
        // highEnvelope, trEnvelope] (the last only for "TR"; a dummy copy of
        // the input elsewhere), and the low-passes of the input:
        // [lowpass6ms, lowpass28a | lowpass1800, trLowpass180a]. Then
        // [peak, trPeak], [envelopeSmooth, lowpass28b] and [trLowpass180b, -].
        // Each for channel 0 and 1.
        const float attackTr = transformer ? c.attack10ms : c.attack;
        const EightFollowers followers { combine (_mm_set1_ps (c.attack), _mm_setr_ps (c.attack, c.attack, attackTr, attackTr)),
                                         combine (_mm_set1_ps (1.0f - c.attack), _mm_setr_ps (1.0f - c.attack, 1.0f - c.attack, 1.0f - attackTr, 1.0f - attackTr)),
                                         splat (c.release), splat (1.0f - c.release) };
        const EightFollowers lowpasses { combine (_mm_setr_ps (c.lowpass6ms, c.lowpass6ms, c.lowpass28, c.lowpass28),
                                                  _mm_setr_ps (c.lowpass1800, c.lowpass1800, c.lowpass180, c.lowpass180)),
                                         combine (_mm_setr_ps (1.0f - c.lowpass6ms, 1.0f - c.lowpass6ms, 1.0f - c.lowpass28, 1.0f - c.lowpass28),
                                                  _mm_setr_ps (1.0f - c.lowpass1800, 1.0f - c.lowpass1800, 1.0f - c.lowpass180, 1.0f - c.lowpass180)),
                                         splat (0.0f), splat (0.0f) };
        const __m128 peakDecay = _mm_set1_ps (c.peakDecay);

        V envelopes = combine (_mm_setr_ps (s[0].envelope, s[1].envelope, s[0].lowEnvelope, s[1].lowEnvelope),
                               _mm_setr_ps (s[0].highEnvelope, s[1].highEnvelope, s[0].trEnvelope, s[1].trEnvelope));
        V lowpassed = combine (_mm_setr_ps (s[0].lowpass6ms, s[1].lowpass6ms, s[0].lowpass28a, s[1].lowpass28a),
                               _mm_setr_ps (s[0].lowpass1800, s[1].lowpass1800, s[0].trLowpass180a, s[1].trLowpass180a));
        __m128 peaks = _mm_setr_ps (s[0].peak, s[1].peak, s[0].trPeak, s[1].trPeak);
        __m128 e = _mm_setr_ps (s[0].envelopeSmooth, s[1].envelopeSmooth, s[0].lowpass28b, s[1].lowpass28b);
        __m128 h = _mm_setr_ps (s[0].trLowpass180b, s[1].trLowpass180b, 0.0f, 0.0f);

        const __m128 xGain = _mm_setr_ps (1.0f, 1.0f, gain, gain);
        const __m128 pairGain = _mm_set1_ps (gain);
        const V magnitude = splat (std::bit_cast<float> (0x7fffffffu));
        const bool stereo = channels > 1;

        alignas (16) __m128 input[chunkSize];
        loadInput (data[0] + start, stereo ? data[1] + start : nullptr, count, w, input);

        // One row per sample: eight floats for the eight-lane followers, four for the rest.
        constexpr size_t wide = 8, narrow = 4;
        alignas (32) float rowsEnvelopes[chunkSize * wide], rowsLowpassed[chunkSize * wide];
        alignas (32) float rowsPeaks[chunkSize * narrow], rowsE[chunkSize * narrow], rowsH[transformer ? chunkSize * narrow : narrow];

        DcBlocker dc = DcBlocker::from (c.dcBlock, s);
        float* dcLeft = data[0] + pending.start;
        float* dcRight = stereo ? data[1] + pending.start : nullptr;

        auto followStep = [&] (size_t i)
        {
            const __m128 x = input[i];
            // {x, x} for the "TR" pair raised by the gain; x itself elsewhere.
            const __m128 xg = transformer ? _mm_mul_ps (x, pairGain) : x;
            lowpassed = lowpasses.onePole (lowpassed, combine (x, transformer ? _mm_mul_ps (x, xGain) : x));
            const __m128 b = lowHalf (lowpassed), d = highHalf (lowpassed);
            const V levels = bitAnd (combine (_mm_shuffle_ps (x, b, _MM_SHUFFLE (3, 2, 1, 0)), _mm_shuffle_ps (d, xg, _MM_SHUFFLE (1, 0, 1, 0))), magnitude);
            envelopes = followers.follow (envelopes, levels);
            peaks = peakStep (peaks, absOf4 (_mm_shuffle_ps (x, xg, _MM_SHUFFLE (1, 0, 1, 0))), peakDecay);
            e = smoothAnd28.onePole (e, _mm_shuffle_ps (lowHalf (envelopes), b, _MM_SHUFFLE (3, 2, 1, 0)));
            store (rowsEnvelopes + wide * i, envelopes);
            store (rowsLowpassed + wide * i, lowpassed);
            _mm_store_ps (rowsPeaks + narrow * i, peaks);
            _mm_store_ps (rowsE + narrow * i, e);

            if constexpr (transformer)
            {
                h = trSecond.onePole (h, _mm_movehl_ps (d, d));
                _mm_store_ps (rowsH + narrow * i, h);
            }
        };

        // Four samples of the followers beside four of the DC blocker.
        const size_t together = std::min (count, pending.count);
        size_t i = 0;
        for (; i + 4 <= together; i += 4)
        {
            followStep (i);
            followStep (i + 1);
            followStep (i + 2);
            followStep (i + 3);
            dc.step4 (w, dcLeft, dcRight, i);
        }
        dc.run (w, dcLeft, dcRight, i, pending.count);
        for (; i < count; ++i)
            followStep (i);
        dc.saveTo (s);

        // Pad to whole groups of eight rows: the lanes past the end of the
        // chunk take silence and the last follower values, harmless finite
        // values for the vector stages.
        const size_t rounded = (count + 7) & ~size_t { 7 };
        for (size_t j = count; j < rounded; ++j)
        {
            store (rowsEnvelopes + wide * j, envelopes);
            store (rowsLowpassed + wide * j, lowpassed);
            _mm_store_ps (rowsPeaks + narrow * j, peaks);
            _mm_store_ps (rowsE + narrow * j, e);
            if constexpr (transformer)
                _mm_store_ps (rowsH + narrow * j, h);
            w[0].x[j] = w[1].x[j] = 0.0f;
        }

        for (size_t j = 0; j < rounded; j += 8)
        {
            const float* envelopes8 = rowsEnvelopes + wide * j;
            const float* lowpassed8 = rowsLowpassed + wide * j;
            storeColumns (envelopes8, wide, w[0].envelope + j, w[1].envelope + j, w[0].lowEnvelope + j, w[1].lowEnvelope + j);
            storeFirstColumns (lowpassed8, wide, w[0].lowpass6ms + j, w[1].lowpass6ms + j);
            storeFirstColumns (lowpassed8 + 4, wide, w[0].lowpass1800 + j, w[1].lowpass1800 + j);
            storeColumns (rowsE + narrow * j, narrow, w[0].envelopeSmooth + j, w[1].envelopeSmooth + j, w[0].lowpass28b + j, w[1].lowpass28b + j);
            if constexpr (transformer)
            {
                storeColumns (envelopes8 + 4, wide, w[0].highEnvelope + j, w[1].highEnvelope + j, w[0].trEnvelope + j, w[1].trEnvelope + j);
                storeColumns (rowsPeaks + narrow * j, narrow, w[0].peak + j, w[1].peak + j, w[0].trPeak + j, w[1].trPeak + j);
                storeFirstColumns (rowsH + narrow * j, narrow, w[0].trLowpass180b + j, w[1].trLowpass180b + j);
            }
            else
            {
                storeFirstColumns (envelopes8 + 4, wide, w[0].highEnvelope + j, w[1].highEnvelope + j);
                storeFirstColumns (rowsPeaks + narrow * j, narrow, w[0].peak + j, w[1].peak + j);
            }
        }

        alignas (16) float lanes[4];
        auto lane = [&lanes] (__m128 v, int j)
        {
            _mm_store_ps (lanes, v);
            return lanes[j];
        };
        const __m128 a = lowHalf (envelopes), f = highHalf (envelopes), b = lowHalf (lowpassed), d = highHalf (lowpassed);
        for (int ch = 0; ch < 2; ++ch)
        {
            s[ch].envelope = lane (a, ch);
            s[ch].lowEnvelope = lane (a, ch + 2);
            s[ch].highEnvelope = lane (f, ch);
            s[ch].peak = lane (peaks, ch);
            s[ch].lowpass6ms = lane (b, ch);
            s[ch].lowpass28a = lane (b, ch + 2);
            s[ch].lowpass1800 = lane (d, ch);
            s[ch].envelopeSmooth = lane (e, ch);
            s[ch].lowpass28b = lane (e, ch + 2);
            if constexpr (transformer)
            {
                s[ch].trLowpass180a = lane (d, ch + 2);
                s[ch].trEnvelope = lane (f, ch + 2);
                s[ch].trPeak = lane (peaks, ch + 2);
                s[ch].trLowpass180b = lane (h, ch);
            }
        }
    }

    // The DC blocker of a chunk no later chunk's followers took along.
    static void runDcBlocker (float dcBlock, CircuitColourState (&s)[2], const ChannelWork (&w)[2], float* const* data, PendingDcBlock pending,
                              int channels) noexcept
    {
        DcBlocker dc = DcBlocker::from (dcBlock, s);
        dc.run (w, data[0] + pending.start, channels > 1 ? data[1] + pending.start : nullptr, 0, pending.count);
        dc.saveTo (s);
    }
};
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::pre::detail
