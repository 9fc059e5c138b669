/*
 * Oversamples one or two channels by powers of two through a cascade of half-band polyphase
 * allpass IIR stages designed by JUCE, each stage carrying both channels' direct and delayed paths
 * in the four lanes of one SSE register. prepare designs the stages, builds their lane
 * coefficients and masks, sizes each stage's buffer at twice the previous length and takes latency
 * and fractional-delay compensation from a reference JUCE oversampler. processSamplesUp runs
 * stages bottom to top into their buffers; processSamplesDown runs them top to bottom into the
 * caller's block, then compensates. Stereo three-stage designs of the expected shapes use a fused
 * x8 kernel instead.
 */
#include "velmor/pre/stereo_half_band_oversampler.h"

#include "stereo_half_band_eight_times_kernel.h"

#include "velmor/common/cpu_features.h"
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
    // Transition widths and stopband levels in decibels for one stage's up and down filters, in
    // the form JUCE's half-band allpass design takes them.
    float transitionUp, stopbandUp, transitionDown, stopbandDown;
};

// Stage 0 halves both transition widths, and each later stage raises both stopbands by 10 dB:
// stage 0 gives 0.05 and -90 up, 0.06 and -75 down; stage 2 gives 0.10 and -70 up, 0.12 and -55
// down.
StageDesign stageDesign (int stage) noexcept
{
    const float first = stage == 0 ? 0.5f : 1.0f;
    return { 0.10f * first, -90.0f + 10.0f * static_cast<float> (stage), 0.12f * first, -75.0f + 10.0f * static_cast<float> (stage) };
}

// Copies the first coefficient of each section into plain vectors, skipping the delayed path's
// first section; both vectors are cleared first, so a repeated prepare replaces them rather than
// appending.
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
    // Sections present in both paths: each is the first-order allpass (c + z^-1)/(1 + c z^-1),
    // with y = c x + state, the new state x - c y, and y feeding the next section. _mm_load_ps
    // needs every Lanes entry 16-byte aligned.
    for (size_t s = 0; s < fullSteps; ++s)
    {
        const __m128 c = _mm_load_ps (coefficients[s].lane);
        const __m128 y = _mm_add_ps (_mm_mul_ps (c, x), _mm_load_ps (state[s].lane));
        _mm_store_ps (state[s].lane, _mm_sub_ps (x, _mm_mul_ps (c, y)));
        x = y;
    }
    // Trailing sections only one path has: all lanes compute the update, then the mask keeps the
    // new state and output where the lane's path has the section, and the old state and the
    // unchanged input elsewhere.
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

// Partial counts the trailing sections that need the mask; withCascade instantiates it only as 0
// or 1.
template <typename Lanes, size_t Steps, size_t Partial>
struct RegisterSteps
{
    // Loaded once per block by the constructor; only state changes while running, so save writes
    // back state alone.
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

    // The same arithmetic as runSteps, with the second loop covering exactly the last Partial
    // sections.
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

    // Must run after the block so the next block resumes from these states; without it the next
    // block would restart from the states loaded at this block's start.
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
    // Nothing to write back: runSteps already stores every state to memory each sample.
    void save (Lanes*) const noexcept {}
};

// Calls process with the cascade's fastest form; process runs the block
// through cascade.run and ends with cascade.save (states).
template <size_t Steps = 1, typename Lanes, typename Process>
void withCascade (const Lanes* coefficients, const Lanes* masks, Lanes* states, size_t steps, size_t fullSteps, Process&& process) noexcept
{
    // Recurses over Steps from 1 to maximumRegisterSteps; the first Steps equal to steps, with
    // fullSteps equal to Steps or one less, selects the register form. For steps 4 and fullSteps
    // 3, Steps 1 to 3 fail and Steps 4 matches the second test, giving RegisterSteps with Partial
    // 1.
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
        // Reached for more than eight sections, for paths differing by two or more sections, or
        // for no sections at all, where run returns its input unchanged.
        process (MemorySteps<Lanes> { coefficients, masks, states, steps, fullSteps });
    }
}

// A stage's cascade as the x8 kernels take it.
template <typename Lanes>
detail::HalfBandCascadeLanes cascadeLanes (const std::vector<Lanes>& coefficients, const std::vector<Lanes>& masks, std::vector<Lanes>& states) noexcept
{
    // Raw pointers to the first lane of each vector; they stay valid only while prepare does not
    // reassign the vectors.
    return { coefficients.data()->lane, masks.data()->lane, states.data()->lane };
}
} // namespace

// Builds one step per section of the longer path. With 4 direct and 3 delayed sections, step 3
// gets coefficients {a, a, 0, 0} and mask {on, on, 0, 0}, so the delayed lanes pass through it
// unchanged.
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
        // All bits set: the pattern the and/andnot selection in runSteps needs for a lane to take
        // the new value.
        const float on = std::bit_cast<float> (0xffffffffu);
        const float d = direct ? on : 0.0f, e = delayed ? on : 0.0f;
        coefficients[s] = Lanes { { a, a, b, b } };
        masks[s] = LaneMask { { d, d, e, e } };
    }
}

void StereoHalfBandOversampler::prepare (const juce::dsp::ProcessSpec& spec, int order)
{
    // More than two channels are served as two, and an order above maximumOrder is cut down to it.
    numChannels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    numStages = std::clamp (order, 1, maximumOrder);
    maximumBlock = std::max (1, static_cast<int> (spec.maximumBlockSize));

    // Each stage's buffer holds twice the previous length: maximumBlock 512 with three stages
    // gives 1024, 2048 and 4096 samples per channel.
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
        // The states match the step count, so withCascade and runSteps can index every step.
        stage.upState.assign (stage.upCoefficients.size(), Lanes {});
        stage.downState.assign (stage.downCoefficients.size(), Lanes {});
        length *= 2;
        stage.buffer.setSize (numChannels, length);
    }

    // The latency and its integer compensation exactly as JUCE derives them.
    juce::dsp::Oversampling<float> reference (static_cast<size_t> (numChannels), static_cast<size_t> (numStages),
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    // The reference is built only to read its latency; the last two arguments ask for JUCE's
    // maximum-quality filters without integer latency.
    const float uncompensated = reference.getLatencyInSamples();
    // Rounds the latency up to a whole number, adding an extra whole sample when the remainder
    // would fall below 0.618: 3.3 gives 0.7 and latency 4; 3.6 gives 0.4, raised to 1.4, latency
    // 5; a whole latency gives 0.
    fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
    latency = uncompensated + fractionalDelay;

    delay.prepare ({ 0.0, static_cast<juce::uint32> (maximumBlock), static_cast<juce::uint32> (numChannels) });
    delay.setDelay (fractionalDelay);
    // Each prepare restores the default choice: the AVX2 kernel whenever the processor has AVX2
    // and FMA.
    useBaselineCascade (false);
    reset();
}

void StereoHalfBandOversampler::useBaselineCascade (bool shouldUseBaseline) noexcept
{
    // Chooses only which fused x8 kernel runs; the per-stage paths are the same either way.
    avx2Cascade = ! shouldUseBaseline && cpuHasAvx2AndFma();
}

void StereoHalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), Lanes {});
        std::fill (stage.downState.begin(), stage.downState.end(), Lanes {});
        // Each channel's last delayed-path output, which downStage carries into the next block.
        stage.downDelay[0] = stage.downDelay[1] = 0.0f;
        stage.buffer.clear();
    }
    delay.reset();
}

void StereoHalfBandOversampler::upStage (Stage& stage, const float* const* input, int n) noexcept
{
    const float* left = input[0];
    // In mono, both lane pairs read channel 0 and only channel 0 is written; the right lanes are
    // computed but not stored.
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
            // Each input sample gives two outputs: the direct path's becomes the even one and the
            // delayed path's the odd one, so n inputs fill 2n outputs.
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
    // Runs after save, so the snapped values are what the next block starts from.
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
    // Held in locals for the loop and written back after the block.
    float delayLeft = stage.downDelay[0], delayRight = stage.downDelay[1];

    withCascade (coefficients, masks, state, steps, fullSteps, [&] (auto cascade)
    {
        for (int i = 0; i < n; ++i)
        {
            alignas (16) float x[4];
            // Even input samples feed the direct lanes and odd ones the delayed lanes, so 2n
            // inputs give n outputs.
            _mm_store_ps (x, cascade.run (_mm_setr_ps (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1], inRight[2 * i + 1])));
            // Each output averages the direct path's current value with the delayed path's value
            // from the previous pair, which crosses block boundaries through downDelay.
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
    // Samples beyond maximumBlock are not processed, since the buffers are sized only for that
    // many.
    const int n = std::min (maximumBlock, static_cast<int> (input.getNumSamples()));
    lastBlock = n;
    lastChannels = channels;

    // With one channel, both entries point at channel 0.
    const float* first[2] { input.getChannelPointer (0), input.getChannelPointer (static_cast<size_t> (channels > 1 ? 1 : 0)) };
    // The output length: 100 input samples through three stages give 800.
    const int length = n << numStages;
    // The fused path writes only the top stage's buffer and leaves the lower buffers untouched;
    // the returned block reads only the top one.
    if (! upThreeStagesAtOnce (first[0], first[1], n))
    {
        upStage (stages[0], first, n);
        for (int s = 1; s < numStages; ++s)
        {
            auto& previous = stages[static_cast<size_t> (s - 1)].buffer;
            const float* in[2] { previous.getReadPointer (0), previous.getReadPointer (numChannels > 1 ? 1 : 0) };
            // Stage s doubles n << s samples from the previous buffer: with n 100, stage 1 takes
            // 200 and writes 400.
            upStage (stages[static_cast<size_t> (s)], in, n << s);
        }
    }

    // Limited to the channels the input had and to the length just written.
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
    // Anything but three stereo stages with these section counts (in total, then present in both
    // paths) falls back to the per-stage loop.
    if (numStages != 3 || numChannels != 2 || ! shape (bottom, 4, 3) || ! shape (middle, 3, 2) || ! shape (top, 2, 2))
        return false;

    const detail::EightTimesStages up { cascadeLanes (bottom.upCoefficients, bottom.upMasks, bottom.upState),
                                        cascadeLanes (middle.upCoefficients, middle.upMasks, middle.upState),
                                        cascadeLanes (top.upCoefficients, top.upMasks, top.upState) };
    (avx2Cascade ? detail::upEightTimesAvx2 : detail::upEightTimesBaseline) (up, left, right, top.buffer.getWritePointer (0),
                                                                              top.buffer.getWritePointer (1), n);
    // The kernel leaves the states in memory, so snapping follows here as it does in upStage.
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
    // A right output is also required, because the kernel writes both channels.
    if (numStages != 3 || numChannels != 2 || right == nullptr || ! shape (top, 2, 1) || ! shape (middle, 2, 2) || ! shape (bottom, 3, 3))
        return false;

    const detail::EightTimesStages down { cascadeLanes (bottom.downCoefficients, bottom.downMasks, bottom.downState),
                                          cascadeLanes (middle.downCoefficients, middle.downMasks, middle.downState),
                                          cascadeLanes (top.downCoefficients, top.downMasks, top.downState) };
    // The stages' own carried outputs, so the fused and per-stage paths continue from the same
    // state.
    const detail::EightTimesDelays delays { bottom.downDelay, middle.downDelay, top.downDelay };
    // The fractional delay runs on each output frame as it comes out.
    ThiranChannel lines[2] { delay.takeChannel (0), delay.takeChannel (1) };
    const detail::EightTimesCompensation compensation { delay.split(), fractionalDelay > 0.0f ? lines : nullptr };
    (avx2Cascade ? detail::downEightTimesAvx2 : detail::downEightTimesBaseline) (down, delays, compensation, top.buffer.getReadPointer (0),
                                                                                  top.buffer.getReadPointer (1), left, right, n);
    // The channels' advanced delay states are handed back to the delay after the kernel has run.
    if (compensation.channels != nullptr)
        for (int c = 0; c < 2; ++c)
            delay.keepChannel (c, lines[c]);
    for (auto* stage : { &top, &middle, &bottom })
        snapStatesToZero (stage->downState);
    return true;
}

void StereoHalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int channels = std::min (numChannels, static_cast<int> (output.getNumChannels()));
    const int n = std::min (maximumBlock, static_cast<int> (output.getNumSamples()));
    // An empty block or one without channels returns without touching any state.
    if (channels < 1 || n < 1)
        return;

    // The fused path already applies the fractional delay per frame, so it returns before
    // compensateFractionalDelay, which would delay the block a second time.
    if (channels > 1 && downThreeStagesAtOnce (output.getChannelPointer (0), output.getChannelPointer (1), n))
        return;

    // For n 100 and three stages: stage 2 turns 800 samples into 400 in stage 1's buffer, stage 1
    // turns those into 200 in stage 0's, and stage 0 below writes 100 into the output.
    int length = n << (numStages - 1);
    for (int s = numStages - 1; s > 0; --s)
    {
        auto& target = stages[static_cast<size_t> (s - 1)].buffer;
        // A null second pointer tells downStage to discard the right lanes.
        float* out[2] { target.getWritePointer (0), numChannels > 1 ? target.getWritePointer (1) : nullptr };
        downStage (stages[static_cast<size_t> (s)], out, length);
        length /= 2;
    }

    // Uses the output's channel count, so a stereo oversampler writing a mono block skips the
    // second channel.
    float* out[2] { output.getChannelPointer (0), channels > 1 ? output.getChannelPointer (1) : nullptr };
    downStage (stages[0], out, n);
    // Runs last, on the fully downsampled block.
    compensateFractionalDelay (output, channels, n);
}

void StereoHalfBandOversampler::compensateFractionalDelay (juce::dsp::AudioBlock<float>& output, int channels, int n) noexcept
{
    // Zero means prepare found the latency already whole; otherwise two channels go through
    // processPair together and one channel through process.
    if (fractionalDelay <= 0.0f)
        return;
    if (channels == 2)
        delay.processPair (output.getChannelPointer (0), output.getChannelPointer (1), n);
    else
        delay.process (0, output.getChannelPointer (0), n);
}
} // namespace velmor::pre
