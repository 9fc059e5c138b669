#include "velmor/pre/stereo_half_band_oversampler.h"

#include "velmor/common/simd/unroll.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor::pre
{
namespace
{
// JUCE's maximum-quality stage parameters.
struct StageDesign
{
    float transitionUp, stopbandUp, transitionDown, stopbandDown;
};

StageDesign stageDesign (int stage) noexcept
{
    const float first = stage == 0 ? 0.5f : 1.0f;
    return { 0.10f * first, -90.0f + 10.0f * static_cast<float> (stage), 0.12f * first, -75.0f + 10.0f * static_cast<float> (stage) };
}

void takeCoefficients (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure, std::vector<float>& direct,
                       std::vector<float>& delayed)
{
    direct.clear();
    delayed.clear();
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
}

// As JUCE does after every stage's block: allpass states this small become
// exactly 0, so they never decay into denormals.
template <typename Lanes>
void snapStatesToZero (std::vector<Lanes>& states) noexcept
{
    for (auto& lanes : states)
        for (float& value : lanes.lane)
            if (! (value < -1.0e-8f || value > 1.0e-8f))
                value = 0.0f;
}

// One sample through the cascaded allpass sections of all four lanes. The
// first fullSteps sections exist in both paths; a path with fewer sections
// lets its lanes pass the rest unchanged.
template <typename Lanes>
__m128 runSteps (__m128 x, const Lanes* coefficients, const Lanes* masks, Lanes* state, size_t steps, size_t fullSteps) noexcept
{
    for (size_t s = 0; s < fullSteps; ++s)
    {
        const __m128 c = _mm_load_ps (coefficients[s].lane);
        const __m128 y = _mm_add_ps (_mm_mul_ps (c, x), _mm_load_ps (state[s].lane));
        _mm_store_ps (state[s].lane, _mm_sub_ps (x, _mm_mul_ps (c, y)));
        x = y;
    }
    for (size_t s = fullSteps; s < steps; ++s)
    {
        const __m128 c = _mm_load_ps (coefficients[s].lane);
        const __m128 previous = _mm_load_ps (state[s].lane);
        const __m128 y = _mm_add_ps (_mm_mul_ps (c, x), previous);
        const __m128 next = _mm_sub_ps (x, _mm_mul_ps (c, y));
        const __m128 m = _mm_load_ps (masks[s].lane);
        _mm_store_ps (state[s].lane, _mm_or_ps (_mm_and_ps (m, next), _mm_andnot_ps (m, previous)));
        x = _mm_or_ps (_mm_and_ps (m, y), _mm_andnot_ps (m, x));
    }
    return x;
}

// The same cascade with its coefficients, masks and states held in registers
// for a whole block: the states no longer pass through memory between
// samples, which shortens the chain each sample waits on. Same operations,
// same results. For cascades of up to maximumRegisterSteps sections whose
// paths differ by at most one section (every design the oversampler makes).
constexpr size_t maximumRegisterSteps = 8;

template <typename Lanes, size_t Steps, size_t Partial>
struct RegisterSteps
{
    __m128 coefficient[Steps], mask[Steps], state[Steps];

    RegisterSteps (const Lanes* coefficients, const Lanes* masks, const Lanes* states) noexcept
    {
        for (size_t s = 0; s < Steps; ++s)
        {
            coefficient[s] = _mm_load_ps (coefficients[s].lane);
            mask[s] = _mm_load_ps (masks[s].lane);
            state[s] = _mm_load_ps (states[s].lane);
        }
    }

    __m128 run (__m128 x) noexcept
    {
        VELMOR_UNROLL (8)
        for (size_t s = 0; s < Steps - Partial; ++s)
        {
            const __m128 c = coefficient[s];
            const __m128 y = _mm_add_ps (_mm_mul_ps (c, x), state[s]);
            state[s] = _mm_sub_ps (x, _mm_mul_ps (c, y));
            x = y;
        }
        VELMOR_UNROLL (8)
        for (size_t s = Steps - Partial; s < Steps; ++s)
        {
            const __m128 c = coefficient[s];
            const __m128 y = _mm_add_ps (_mm_mul_ps (c, x), state[s]);
            const __m128 next = _mm_sub_ps (x, _mm_mul_ps (c, y));
            const __m128 m = mask[s];
            state[s] = _mm_or_ps (_mm_and_ps (m, next), _mm_andnot_ps (m, state[s]));
            x = _mm_or_ps (_mm_and_ps (m, y), _mm_andnot_ps (m, x));
        }
        return x;
    }

    void save (Lanes* states) const noexcept
    {
        for (size_t s = 0; s < Steps; ++s)
            _mm_store_ps (states[s].lane, state[s]);
    }
};

// Any other cascade, its states in memory.
template <typename Lanes>
struct MemorySteps
{
    const Lanes* coefficients;
    const Lanes* masks;
    Lanes* states;
    size_t steps, fullSteps;

    __m128 run (__m128 x) noexcept { return runSteps (x, coefficients, masks, states, steps, fullSteps); }
    void save (Lanes*) const noexcept {}
};

// Calls process with the cascade's fastest form; process runs the block
// through cascade.run and ends with cascade.save (states).
template <size_t Steps = 1, typename Lanes, typename Process>
void withCascade (const Lanes* coefficients, const Lanes* masks, Lanes* states, size_t steps, size_t fullSteps, Process&& process) noexcept
{
    if constexpr (Steps <= maximumRegisterSteps)
    {
        if (steps == Steps && fullSteps == Steps)
            return process (RegisterSteps<Lanes, Steps, 0> (coefficients, masks, states));
        if (steps == Steps && fullSteps + 1 == Steps)
            return process (RegisterSteps<Lanes, Steps, 1> (coefficients, masks, states));
        return withCascade<Steps + 1> (coefficients, masks, states, steps, fullSteps, process);
    }
    else
    {
        process (MemorySteps<Lanes> { coefficients, masks, states, steps, fullSteps });
    }
}

// One down-sampling step of a stereo cascade stage: two input frames in, as
// lanes {left, right} of the first and then of the second, one frame out in
// lanes {left, right}, as downStage computes it. The delayed path's result
// waits in lanes 0 and 1 of `delay` for the next step. Lanes 2 and 3 of the
// result and of the delay carry values nobody reads.
template <typename Cascade>
__m128 downStep (Cascade& cascade, __m128 frames, __m128& delay) noexcept
{
    const __m128 x = cascade.run (frames);
    const __m128 out = _mm_mul_ps (_mm_add_ps (delay, x), _mm_set1_ps (0.5f));
    delay = _mm_movehl_ps (x, x);
    return out;
}

// Lanes 0 and 1 of a and then of b.
inline __m128 framesOf (__m128 a, __m128 b) noexcept
{
    return _mm_movelh_ps (a, b);
}
} // namespace

void StereoHalfBandOversampler::buildSteps (const Path& path, std::vector<Lanes>& coefficients, std::vector<LaneMask>& masks)
{
    const size_t steps = std::max (path.direct.size(), path.delayed.size());
    coefficients.assign (steps, Lanes {});
    masks.assign (steps, LaneMask {});
    for (size_t s = 0; s < steps; ++s)
    {
        const bool direct = s < path.direct.size();
        const bool delayed = s < path.delayed.size();
        const float a = direct ? path.direct[s] : 0.0f;
        const float b = delayed ? path.delayed[s] : 0.0f;
        const float on = std::bit_cast<float> (0xffffffffu);
        const float d = direct ? on : 0.0f, e = delayed ? on : 0.0f;
        coefficients[s] = Lanes { { a, a, b, b } };
        masks[s] = LaneMask { { d, d, e, e } };
    }
}

void StereoHalfBandOversampler::prepare (const juce::dsp::ProcessSpec& spec, int order)
{
    numChannels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    numStages = std::clamp (order, 1, maximumOrder);
    maximumBlock = std::max (1, static_cast<int> (spec.maximumBlockSize));

    int length = maximumBlock;
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[static_cast<size_t> (s)];
        const auto design = stageDesign (s);
        takeCoefficients (juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.transitionUp, design.stopbandUp),
                          stage.up.direct, stage.up.delayed);
        takeCoefficients (juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.transitionDown, design.stopbandDown),
                          stage.down.direct, stage.down.delayed);
        buildSteps (stage.up, stage.upCoefficients, stage.upMasks);
        buildSteps (stage.down, stage.downCoefficients, stage.downMasks);
        stage.upState.assign (stage.upCoefficients.size(), Lanes {});
        stage.downState.assign (stage.downCoefficients.size(), Lanes {});
        length *= 2;
        stage.buffer.setSize (numChannels, length);
    }

    // The latency and its integer compensation exactly as JUCE derives them.
    juce::dsp::Oversampling<float> reference (static_cast<size_t> (numChannels), static_cast<size_t> (numStages),
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    const float uncompensated = reference.getLatencyInSamples();
    fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    latency = uncompensated + fractionalDelay;

    delay.prepare ({ 0.0, static_cast<juce::uint32> (maximumBlock), static_cast<juce::uint32> (numChannels) });
    delay.setDelay (fractionalDelay);
    reset();
}

void StereoHalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), Lanes {});
        std::fill (stage.downState.begin(), stage.downState.end(), Lanes {});
        stage.downDelay[0] = stage.downDelay[1] = 0.0f;
        stage.buffer.clear();
    }
    delay.reset();
}

void StereoHalfBandOversampler::upStage (Stage& stage, const float* const* input, int n) noexcept
{
    const float* left = input[0];
    const float* right = numChannels > 1 ? input[1] : input[0];
    float* outLeft = stage.buffer.getWritePointer (0);
    float* outRight = stage.buffer.getWritePointer (numChannels > 1 ? 1 : 0);
    const size_t steps = stage.upCoefficients.size();
    const size_t fullSteps = std::min (stage.up.direct.size(), stage.up.delayed.size());
    const Lanes* coefficients = stage.upCoefficients.data();
    const LaneMask* masks = stage.upMasks.data();
    Lanes* state = stage.upState.data();

    const bool stereo = numChannels > 1;

    withCascade (coefficients, masks, state, steps, fullSteps, [&] (auto cascade)
    {
        for (int i = 0; i < n; ++i)
        {
            // Lanes: left direct, right direct, left delayed, right delayed.
            alignas (16) float x[4];
            _mm_store_ps (x, cascade.run (_mm_setr_ps (left[i], right[i], left[i], right[i])));
            outLeft[2 * i] = x[0];
            outLeft[2 * i + 1] = x[2];
            if (stereo)
            {
                outRight[2 * i] = x[1];
                outRight[2 * i + 1] = x[3];
            }
        }
        cascade.save (state);
    });
    snapStatesToZero (stage.upState);
}

void StereoHalfBandOversampler::downStage (Stage& stage, float* const* output, int n) noexcept
{
    const float* inLeft = stage.buffer.getReadPointer (0);
    const float* inRight = stage.buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    float* left = output[0];
    float* right = output[1]; // null: the second lane's result is not wanted
    const size_t steps = stage.downCoefficients.size();
    const size_t fullSteps = std::min (stage.down.direct.size(), stage.down.delayed.size());
    const Lanes* coefficients = stage.downCoefficients.data();
    const LaneMask* masks = stage.downMasks.data();
    Lanes* state = stage.downState.data();
    float delayLeft = stage.downDelay[0], delayRight = stage.downDelay[1];

    withCascade (coefficients, masks, state, steps, fullSteps, [&] (auto cascade)
    {
        for (int i = 0; i < n; ++i)
        {
            alignas (16) float x[4];
            _mm_store_ps (x, cascade.run (_mm_setr_ps (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1], inRight[2 * i + 1])));
            left[i] = (delayLeft + x[0]) * 0.5f;
            delayLeft = x[2];
            if (right != nullptr)
            {
                right[i] = (delayRight + x[1]) * 0.5f;
                delayRight = x[3];
            }
        }
        cascade.save (state);
    });
    stage.downDelay[0] = delayLeft;
    stage.downDelay[1] = delayRight;
    snapStatesToZero (stage.downState);
}

juce::dsp::AudioBlock<float> StereoHalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int channels = std::min (numChannels, static_cast<int> (input.getNumChannels()));
    const int n = std::min (maximumBlock, static_cast<int> (input.getNumSamples()));
    lastBlock = n;
    lastChannels = channels;

    const float* first[2] { input.getChannelPointer (0), input.getChannelPointer (static_cast<size_t> (channels > 1 ? 1 : 0)) };
    const int length = n << numStages;
    if (! upThreeStagesAtOnce (first[0], first[1], n))
    {
        upStage (stages[0], first, n);
        for (int s = 1; s < numStages; ++s)
        {
            auto& previous = stages[static_cast<size_t> (s - 1)].buffer;
            const float* in[2] { previous.getReadPointer (0), previous.getReadPointer (numChannels > 1 ? 1 : 0) };
            upStage (stages[static_cast<size_t> (s)], in, n << s);
        }
    }

    return juce::dsp::AudioBlock<float> (stages[static_cast<size_t> (numStages - 1)].buffer)
        .getSubsetChannelBlock (0, static_cast<size_t> (channels))
        .getSubBlock (0, static_cast<size_t> (length));
}

bool StereoHalfBandOversampler::upThreeStagesAtOnce (const float* left, const float* right, int n) noexcept
{
    // The stereo x8 cascade of the designs prepare makes: the three stages'
    // sections, and each stage's paths differing by at most the last one.
    auto& bottom = stages[0];
    auto& middle = stages[1];
    auto& top = stages[2];
    auto shape = [] (const Stage& stage, size_t steps, size_t fullSteps)
    {
        return stage.upCoefficients.size() == steps && std::min (stage.up.direct.size(), stage.up.delayed.size()) == fullSteps;
    };
    if (numStages != 3 || numChannels != 2 || ! shape (bottom, 4, 3) || ! shape (middle, 3, 2) || ! shape (top, 2, 2))
        return false;

    // As in the down-sampling: each stage waits on its own previous sample
    // only, so the stages side by side overlap. Every stage sees the same
    // inputs in the same order as upStage gives it, and its states are
    // snapped at the end of the block. Only the last stage's frames are
    // stored; the others hand theirs on in registers.
    RegisterSteps<Lanes, 4, 1> bottomSteps (bottom.upCoefficients.data(), bottom.upMasks.data(), bottom.upState.data());
    RegisterSteps<Lanes, 3, 1> middleSteps (middle.upCoefficients.data(), middle.upMasks.data(), middle.upState.data());
    RegisterSteps<Lanes, 2, 0> topSteps (top.upCoefficients.data(), top.upMasks.data(), top.upState.data());
    float* outLeft = top.buffer.getWritePointer (0);
    float* outRight = top.buffer.getWritePointer (1);

    // A stage's result lanes are {left, right} of its first frame and then
    // of its second; the next stage takes each frame as {left, right, left,
    // right}.
    for (int i = 0; i < n; ++i)
    {
        const __m128 b = bottomSteps.run (_mm_setr_ps (left[i], right[i], left[i], right[i]));
        for (int k = 0; k < 2; ++k)
        {
            const __m128 m = middleSteps.run (k == 0 ? _mm_movelh_ps (b, b) : _mm_movehl_ps (b, b));
            const __m128 first = topSteps.run (_mm_movelh_ps (m, m));
            const __m128 second = topSteps.run (_mm_movehl_ps (m, m));
            const int j = 8 * i + 4 * k; // the first of the four output samples
            _mm_storeu_ps (outLeft + j, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (outRight + j, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }

    bottomSteps.save (bottom.upState.data());
    middleSteps.save (middle.upState.data());
    topSteps.save (top.upState.data());
    for (auto* stage : { &bottom, &middle, &top })
        snapStatesToZero (stage->upState);
    return true;
}

bool StereoHalfBandOversampler::downThreeStagesAtOnce (float* left, float* right, int n) noexcept
{
    // The stereo x8 cascade of the designs prepare makes: the three stages'
    // sections, and each stage's paths differing by at most the last one.
    auto& top = stages[2];
    auto& middle = stages[1];
    auto& bottom = stages[0];
    auto shape = [] (const Stage& stage, size_t steps, size_t fullSteps)
    {
        return stage.downCoefficients.size() == steps && std::min (stage.down.direct.size(), stage.down.delayed.size()) == fullSteps;
    };
    if (numStages != 3 || numChannels != 2 || right == nullptr || ! shape (top, 2, 1) || ! shape (middle, 2, 2) || ! shape (bottom, 3, 3))
        return false;

    // Each stage's recurrence waits on its own previous sample only, so the
    // three stages computed side by side overlap where one after the other
    // each waits alone. Every stage sees the same inputs in the same order,
    // and its states are snapped at the end of the block, as downStage does.
    RegisterSteps<Lanes, 2, 1> topSteps (top.downCoefficients.data(), top.downMasks.data(), top.downState.data());
    RegisterSteps<Lanes, 2, 0> middleSteps (middle.downCoefficients.data(), middle.downMasks.data(), middle.downState.data());
    RegisterSteps<Lanes, 3, 0> bottomSteps (bottom.downCoefficients.data(), bottom.downMasks.data(), bottom.downState.data());
    const float* inLeft = top.buffer.getReadPointer (0);
    const float* inRight = top.buffer.getReadPointer (1);

    auto delayOf = [] (const Stage& stage) { return _mm_setr_ps (stage.downDelay[0], stage.downDelay[1], 0.0f, 0.0f); };
    __m128 topDelay = delayOf (top), middleDelay = delayOf (middle), bottomDelay = delayOf (bottom);

    // The stages in between hand their frames on in registers: eight input
    // frames of the top stage, as two loads per channel, make one output frame.
    for (int i = 0; i < n; ++i)
    {
        __m128 middleOut[2];
        for (int k = 0; k < 2; ++k)
        {
            const int j = 8 * i + 4 * k;
            const __m128 l = _mm_loadu_ps (inLeft + j), r = _mm_loadu_ps (inRight + j);
            const __m128 first = downStep (topSteps, _mm_unpacklo_ps (l, r), topDelay);
            const __m128 second = downStep (topSteps, _mm_unpackhi_ps (l, r), topDelay);
            middleOut[k] = downStep (middleSteps, framesOf (first, second), middleDelay);
        }
        const __m128 out = downStep (bottomSteps, framesOf (middleOut[0], middleOut[1]), bottomDelay);
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    auto keepDelay = [] (Stage& stage, __m128 delay)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, delay);
        stage.downDelay[0] = lanes[0];
        stage.downDelay[1] = lanes[1];
    };
    keepDelay (top, topDelay);
    keepDelay (middle, middleDelay);
    keepDelay (bottom, bottomDelay);
    topSteps.save (top.downState.data());
    middleSteps.save (middle.downState.data());
    bottomSteps.save (bottom.downState.data());
    for (auto* stage : { &top, &middle, &bottom })
        snapStatesToZero (stage->downState);
    return true;
}

void StereoHalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int channels = std::min (numChannels, static_cast<int> (output.getNumChannels()));
    const int n = std::min (maximumBlock, static_cast<int> (output.getNumSamples()));
    if (channels < 1 || n < 1)
        return;

    if (channels > 1 && downThreeStagesAtOnce (output.getChannelPointer (0), output.getChannelPointer (1), n))
    {
        compensateFractionalDelay (output, channels, n);
        return;
    }

    int length = n << (numStages - 1);
    for (int s = numStages - 1; s > 0; --s)
    {
        auto& target = stages[static_cast<size_t> (s - 1)].buffer;
        float* out[2] { target.getWritePointer (0), numChannels > 1 ? target.getWritePointer (1) : nullptr };
        downStage (stages[static_cast<size_t> (s)], out, length);
        length /= 2;
    }

    float* out[2] { output.getChannelPointer (0), channels > 1 ? output.getChannelPointer (1) : nullptr };
    downStage (stages[0], out, n);
    compensateFractionalDelay (output, channels, n);
}

void StereoHalfBandOversampler::compensateFractionalDelay (juce::dsp::AudioBlock<float>& output, int channels, int n) noexcept
{
    if (fractionalDelay <= 0.0f)
        return;
    if (channels == 2)
        delay.processPair (output.getChannelPointer (0), output.getChannelPointer (1), n);
    else
        delay.process (0, output.getChannelPointer (0), n);
}
} // namespace velmor::pre
