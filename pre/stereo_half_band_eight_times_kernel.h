#pragma once

// The stereo oversampler's x8 up- and down-sampling (three half-band stages
// in one pass each), written once over two back-ends of eight floats as two
// halves of four and built once per instruction set
// (stereo_half_band_eight_times_sse2.cpp, stereo_half_band_eight_times_avx2.cpp).
//
// Each allpass section's state depends on its own previous value only (y =
// c * x + s; s' = x - c * y), so a cascade's sections run as a wavefront: two
// sections share a register, section 2g in the low half and 2g + 1 in the high
// half of group g, and at step t section k works on frame t - k, taking what
// section k - 1 gave at the step before. One step is then one multiply, add,
// multiply and subtract per pair of sections instead of per section, and no
// section waits on another within a step, only on its own state and the
// step before. Every section sees the same inputs in
// the same order and does the same operations as one section after the other
// does (a multiply and an add apart, never fused): the results are the same
// bits.
//
// A block starts with the wavefront empty and ends with it drained: in the
// first and last (sections - 1) steps the sections without a frame keep their
// states. A section that leaves the delayed (or direct) path's lanes out
// passes them on unchanged: what it computes there (its coefficient there is
// 0) reaches no result, and neither does its state there.

#include "velmor/common/simd/instruction_set.h"
#include "velmor/common/simd/unroll.h"
#include "velmor/common/thiran_step.h"

#include <algorithm>

// The pipelines' steps are inlined into the function that owns them: their
// states then live in registers, out of reach of the output stores (which
// could otherwise write to them, as far as the compiler knows).
#if defined(_MSC_VER) && ! defined(__clang__)
#define VELMOR_EIGHT_TIMES_INLINE __forceinline
#else
#define VELMOR_EIGHT_TIMES_INLINE inline __attribute__ ((always_inline))
#endif

namespace velmor::pre::detail
{
// One stage's allpass cascade as the oversampler keeps it: per section four
// lanes (left direct, right direct, left delayed, right delayed) of
// coefficients, of masks (all-ones bits in the lanes that take part) and of
// states.
struct HalfBandCascadeLanes
{
    const float* coefficients;
    const float* masks;
    float* states;
};

// The x8 cascade: up-sampling 4, 3 and 2 sections (the first two leaving
// lanes out in their last), down-sampling 2 (leaving lanes out in its last),
// 2 and 3; bottom is the stage at the host rate.
struct EightTimesStages
{
    HalfBandCascadeLanes bottom, middle, top;
};

// Down-sampling's delayed-path results waiting for the next frame, per stage
// {left, right}.
struct EightTimesDelays
{
    float* bottom;
    float* middle;
    float* top;
};

// The fractional delay that completes the latency compensation, run on each
// down-sampled frame as it comes out (its wait overlaps the stages'): both
// channels' rings and allpasses, or null for none.
struct EightTimesCompensation
{
    ThiranDelaySplit split;
    ThiranChannel* channels;
};

// n input samples per channel into 8n; the caller snaps the states to zero.
void upEightTimesBaseline (const EightTimesStages& up, const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept;
void upEightTimesAvx2 (const EightTimesStages& up, const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept;
// 8n samples per channel into n.
void downEightTimesBaseline (const EightTimesStages& down, const EightTimesDelays& delays, const EightTimesCompensation& compensation,
                             const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept;
void downEightTimesAvx2 (const EightTimesStages& down, const EightTimesDelays& delays, const EightTimesCompensation& compensation,
                         const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept;

inline namespace VELMOR_SIMD_TARGET
{
// Eight floats as two SSE registers.
struct HalvesSse2
{
    using H = __m128;
    struct V
    {
        __m128 lo, hi;
    };

    static V combine (H lo, H hi) noexcept { return { lo, hi }; }
    static H low (V v) noexcept { return v.lo; }
    static H high (V v) noexcept { return v.hi; }
    // {a's high half, b's low half}
    static V highThenLow (V a, V b) noexcept { return { a.hi, b.lo }; }
    // {h, b's low half}
    static V halfThenLow (H h, V b) noexcept { return { h, b.lo }; }

    static V add (V a, V b) noexcept { return { _mm_add_ps (a.lo, b.lo), _mm_add_ps (a.hi, b.hi) }; }
    static V sub (V a, V b) noexcept { return { _mm_sub_ps (a.lo, b.lo), _mm_sub_ps (a.hi, b.hi) }; }
    static V mul (V a, V b) noexcept { return { _mm_mul_ps (a.lo, b.lo), _mm_mul_ps (a.hi, b.hi) }; }
    static V bitAnd (V a, V b) noexcept { return { _mm_and_ps (a.lo, b.lo), _mm_and_ps (a.hi, b.hi) }; }
    static V bitOr (V a, V b) noexcept { return { _mm_or_ps (a.lo, b.lo), _mm_or_ps (a.hi, b.hi) }; }
    // ~a & b
    static V andNot (V a, V b) noexcept { return { _mm_andnot_ps (a.lo, b.lo), _mm_andnot_ps (a.hi, b.hi) }; }
};

#if VELMOR_SIMD_HAS_AVX2
// Eight floats in one AVX register; only in sources compiled for AVX2.
struct HalvesAvx2
{
    using H = __m128;
    using V = __m256;

    static V combine (H lo, H hi) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1); }
    static H low (V v) noexcept { return _mm256_castps256_ps128 (v); }
    static H high (V v) noexcept { return _mm256_extractf128_ps (v, 1); }
    static V highThenLow (V a, V b) noexcept { return _mm256_permute2f128_ps (a, b, 0x21); }
    static V halfThenLow (H h, V b) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (h), _mm256_castps256_ps128 (b), 1); }

    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V bitAnd (V a, V b) noexcept { return _mm256_and_ps (a, b); }
    static V bitOr (V a, V b) noexcept { return _mm256_or_ps (a, b); }
    static V andNot (V a, V b) noexcept { return _mm256_andnot_ps (a, b); }
};
#endif

inline __m128 allLanes (bool on) noexcept
{
    return on ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : _mm_setzero_ps();
}

// Lanes 0 and 1 of a and then of b.
inline __m128 framesOf (__m128 a, __m128 b) noexcept
{
    return _mm_movelh_ps (a, b);
}

// A cascade of Sections allpass sections as a wavefront (see above); when
// LastPartial, its last section leaves some lanes out.
template <typename B, int Sections, bool LastPartial>
struct Wavefront
{
    using V = typename B::V;
    using H = typename B::H;

    static constexpr int groups = (Sections + 1) / 2;
    static constexpr int last = groups - 1;
    // Steps from a frame going in to its result coming out.
    static constexpr int lag = Sections - 1;
    V coefficient[groups], state[groups], previous[groups];
    V mask; // the last group's lanes that take part
    const HalfBandCascadeLanes lanes;
    const int frames;

    Wavefront (const HalfBandCascadeLanes& cascade, int framesInBlock) noexcept
        : lanes (cascade), frames (framesInBlock)
    {
        for (int g = 0; g < groups; ++g)
        {
            coefficient[g] = load (lanes.coefficients, g);
            state[g] = load (lanes.states, g);
            previous[g] = B::combine (_mm_setzero_ps(), _mm_setzero_ps());
        }
        mask = load (lanes.masks, last);
    }

    // Section 2g and 2g + 1's four lanes; zeros where there is no section.
    static V load (const float* sections, int g) noexcept
    {
        const H lo = _mm_loadu_ps (sections + 8 * g);
        const H hi = 2 * g + 1 < Sections ? _mm_loadu_ps (sections + 8 * g + 4) : _mm_setzero_ps();
        return B::combine (lo, hi);
    }

    void save() const noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            _mm_storeu_ps (lanes.states + 8 * g, B::low (state[g]));
            if (2 * g + 1 < Sections)
                _mm_storeu_ps (lanes.states + 8 * g + 4, B::high (state[g]));
        }
    }

    // Step t: `in` is frame t for the first section; returns the last
    // section's result for frame t - lag. Edge: a step in which some section
    // has no frame (t < lag or t >= frames); those keep their states.
    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE H step (H in, int t) noexcept
    {
        V x[groups];
        x[0] = B::halfThenLow (in, previous[0]);
        VELMOR_UNROLL (4)
        for (int g = 1; g < groups; ++g)
            x[g] = B::highThenLow (previous[g - 1], previous[g]);

        VELMOR_UNROLL (4)
        for (int g = 0; g < groups; ++g)
        {
            const V c = coefficient[g];
            const V y = B::add (B::mul (c, x[g]), state[g]);
            const V next = B::sub (x[g], B::mul (c, y));
            if constexpr (Edge)
            {
                const V active = B::combine (allLanes (hasFrame (2 * g, t)), allLanes (hasFrame (2 * g + 1, t)));
                state[g] = B::bitOr (B::bitAnd (active, next), B::andNot (active, state[g]));
            }
            else
            {
                state[g] = next;
            }
            previous[g] = y;
        }

        V result = previous[last];
        if constexpr (LastPartial)
            result = B::bitOr (B::bitAnd (mask, result), B::andNot (mask, x[last]));
        return Sections % 2 == 0 ? B::high (result) : B::low (result);
    }

    bool hasFrame (int section, int t) const noexcept { return section < Sections && t - section >= 0 && t - section < frames; }
};

// Up-sampling: per input sample one bottom step, two middle steps (one per
// frame the bottom stage gives) and four top steps; each stage takes its
// frame as {left, right, left, right} and gives {left, right} of two frames.
template <typename B>
struct UpEightTimes
{
    // From this input sample on, every stage's step has all its sections
    // working (the wavefronts are full).
    static constexpr int firstFullTick = 5;

    Wavefront<B, 4, true> bottom;
    Wavefront<B, 3, true> middle;
    Wavefront<B, 2, false> top;
    const float* left;
    const float* right;
    float* outLeft;
    float* outRight;
    int n;

    VELMOR_EIGHT_TIMES_INLINE void run() noexcept
    {
        const int fullFrom = std::min (firstFullTick, n);
        int t = 0;
        for (; t < fullFrom; ++t)
            tick<true> (t);
        for (; t < n; ++t)
            tick<false> (t);
        for (; t < n + bottom.lag; ++t)
            tick<true> (t);
        for (int s = 2 * n; s < 2 * n + middle.lag; ++s)
            middleStep<true> (_mm_setzero_ps(), s);
        for (int u = 4 * n; u < 4 * n + top.lag; ++u)
            store (top.template step<true> (_mm_setzero_ps(), u), u - top.lag);
        bottom.save();
        middle.save();
        top.save();
    }

    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void tick (int t) noexcept
    {
        const __m128 in = (! Edge || t < n) ? _mm_setr_ps (left[t], right[t], left[t], right[t]) : _mm_setzero_ps();
        const __m128 b = bottom.template step<Edge> (in, t);
        const int frame = t - bottom.lag;
        if (Edge && frame < 0)
            return;
        middleStep<Edge> (_mm_movelh_ps (b, b), 2 * frame);
        middleStep<Edge> (_mm_movehl_ps (b, b), 2 * frame + 1);
    }

    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void middleStep (__m128 in, int s) noexcept
    {
        const __m128 m = middle.template step<Edge> (in, s);
        const int frame = s - middle.lag;
        if (Edge && frame < 0)
            return;
        const int u = 2 * frame;
        const __m128 first = top.template step<Edge> (_mm_movelh_ps (m, m), u);
        const __m128 second = top.template step<Edge> (_mm_movehl_ps (m, m), u + 1);
        if constexpr (Edge)
        {
            if (u - top.lag >= 0)
                store (first, u - top.lag);
            store (second, u + 1 - top.lag);
        }
        else
        {
            // The two frames' four samples per channel.
            const int j = 2 * (u - top.lag);
            _mm_storeu_ps (outLeft + j, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (outRight + j, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }

    // One top frame's two samples per channel.
    void store (__m128 frames, int frame) const noexcept
    {
        alignas (16) float x[4];
        _mm_store_ps (x, frames);
        outLeft[2 * frame] = x[0];
        outLeft[2 * frame + 1] = x[2];
        outRight[2 * frame] = x[1];
        outRight[2 * frame + 1] = x[3];
    }
};

// Down-sampling: per output sample four top steps (two input frames each),
// two middle and one bottom step. A stage's result for a pair of frames is
// half the sum of the direct path's and the delayed path's of the pair
// before, in lanes 0 and 1; two results make the next stage's frames.
template <typename B>
struct DownEightTimes
{
    static constexpr int firstFullTick = 3;

    Wavefront<B, 2, true> top;
    Wavefront<B, 2, false> middle;
    Wavefront<B, 3, false> bottom;
    const EightTimesDelays delays;
    const EightTimesCompensation compensation;
    const float* inLeft;
    const float* inRight;
    float* left;
    float* right;
    int n;
    __m128 topDelay = delayOf (delays.top), middleDelay = delayOf (delays.middle), bottomDelay = delayOf (delays.bottom);
    __m128 pendingTop = _mm_setzero_ps(), pendingMiddle = _mm_setzero_ps();
    ThiranChannel lines[2] { lineOf (0), lineOf (1) };

    ThiranChannel lineOf (int c) const noexcept { return compensation.channels != nullptr ? compensation.channels[c] : ThiranChannel {}; }

    static __m128 delayOf (const float* delay) noexcept { return _mm_setr_ps (delay[0], delay[1], 0.0f, 0.0f); }

    VELMOR_EIGHT_TIMES_INLINE void run() noexcept
    {
        const int fullFrom = std::min (firstFullTick, n);
        int i = 0;
        for (; i < fullFrom; ++i)
            tick<true> (i);
        for (; i < n; ++i)
            tick<false> (i);
        for (int u = 4 * n; u < 4 * n + top.lag; ++u)
            topStep<true> (_mm_setzero_ps(), u);
        for (int v = 2 * n; v < 2 * n + middle.lag; ++v)
            middleStep<true> (_mm_setzero_ps(), v);
        for (int w = n; w < n + bottom.lag; ++w)
            bottomStep<true> (_mm_setzero_ps(), w);

        keep (delays.top, topDelay);
        keep (delays.middle, middleDelay);
        keep (delays.bottom, bottomDelay);
        if (compensation.channels != nullptr)
            for (int c = 0; c < 2; ++c)
                compensation.channels[c] = lines[c];
        top.save();
        middle.save();
        bottom.save();
    }

    // Output sample i: eight top input frames, as two loads per channel.
    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void tick (int i) noexcept
    {
        VELMOR_UNROLL (2)
        for (int k = 0; k < 2; ++k)
        {
            const int j = 8 * i + 4 * k;
            const __m128 l = _mm_loadu_ps (inLeft + j), r = _mm_loadu_ps (inRight + j);
            topStep<Edge> (_mm_unpacklo_ps (l, r), 4 * i + 2 * k);
            topStep<Edge> (_mm_unpackhi_ps (l, r), 4 * i + 2 * k + 1);
        }
    }

    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void topStep (__m128 frames, int u) noexcept
    {
        const __m128 x = top.template step<Edge> (frames, u);
        const int frame = u - top.lag;
        if (Edge && frame < 0)
            return;
        const __m128 out = halve (x, topDelay);
        if ((frame & 1) == 0)
            pendingTop = out;
        else
            middleStep<Edge> (framesOf (pendingTop, out), frame >> 1);
    }

    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void middleStep (__m128 frames, int v) noexcept
    {
        const __m128 x = middle.template step<Edge> (frames, v);
        const int frame = v - middle.lag;
        if (Edge && frame < 0)
            return;
        const __m128 out = halve (x, middleDelay);
        if ((frame & 1) == 0)
            pendingMiddle = out;
        else
            bottomStep<Edge> (framesOf (pendingMiddle, out), frame >> 1);
    }

    template <bool Edge>
    VELMOR_EIGHT_TIMES_INLINE void bottomStep (__m128 frames, int w) noexcept
    {
        const __m128 x = bottom.template step<Edge> (frames, w);
        const int i = w - bottom.lag;
        if (Edge && i < 0)
            return;
        const __m128 out = halve (x, bottomDelay);
        const float l = _mm_cvtss_f32 (out), r = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        if (compensation.channels != nullptr)
        {
            left[i] = thiranStep (compensation.split, lines[0], l);
            right[i] = thiranStep (compensation.split, lines[1], r);
        }
        else
        {
            left[i] = l;
            right[i] = r;
        }
    }

    // The direct path's result plus the delayed path's of the frame before,
    // halved, in lanes 0 and 1; this delayed path's result waits in delay.
    static __m128 halve (__m128 x, __m128& delay) noexcept
    {
        const __m128 out = _mm_mul_ps (_mm_add_ps (delay, x), _mm_set1_ps (0.5f));
        delay = _mm_movehl_ps (x, x);
        return out;
    }

    static void keep (float* delay, __m128 lanes) noexcept
    {
        alignas (16) float x[4];
        _mm_store_ps (x, lanes);
        delay[0] = x[0];
        delay[1] = x[1];
    }
};

template <typename B>
void upEightTimes (const EightTimesStages& up, const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    UpEightTimes<B> { { up.bottom, n }, { up.middle, 2 * n }, { up.top, 4 * n }, left, right, outLeft, outRight, n }.run();
}

template <typename B>
void downEightTimes (const EightTimesStages& down, const EightTimesDelays& delays, const EightTimesCompensation& compensation,
                     const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept
{
    DownEightTimes<B> { { down.top, 4 * n }, { down.middle, 2 * n }, { down.bottom, n }, delays, compensation, inLeft, inRight, left, right, n }
        .run();
}
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::pre::detail
