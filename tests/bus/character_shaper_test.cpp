/*
 * Tests the character shaper's parameter mapping, its per-sample and block forms, the breathe
 * gain's ballistics and ramp, the breathe-depth choice, and the whole character section. The
 * parameter tests compare makeShaperParams and shaperMixWeight with expected values per drive,
 * load and character. The shaper tests feed ramps, steps, slow sines and non-finite samples to
 * characterShaper, checking unity pass-through, the transient term, bounds and bit agreement with
 * processBlock. BreatheGain is run at 192 kHz, reading its level, envelope and sag. SectionRun
 * drives a CharacterSection block by block for the latency, alignment and bounds tests.
 */
#include "velmor/bus/breathe_gain.h"
#include "velmor/bus/character_blend.h"
#include "velmor/bus/character_section.h"
#include "velmor/bus/character_shaper.h"

#include "velmor/common/dsp_helpers.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace velmor::bus;
using velmor::bus::test::Noise;

// The three named characters; the tests also use values between them, such as 0.5 and 1.5.
constexpr float open = 0.0f, iron = 1.0f, punch = 2.0f;
constexpr float inf = std::numeric_limits<float>::infinity();

TEST (ShaperParams, FollowDriveLoadAndCharacter)
{
    // Gains are given in dB: the pre-gain is expected at 16 dB times smoothStep(push) and the
    // post-gain at -3 dB times smoothStep(push), so full push gives +16 and -3 dB; the last case
    // expects push to stop at 1 with load 3.
    const struct
    {
        float drive, load, character;
        float amount, push, preGainDb, curve, bias, postGainDb;
    } cases[] {
        { 0.0f, 0.0f, open, 0.0f, 0.0f, 0.0f, 0.92f, 0.004f, 0.0f },
        { 1.0f, 0.0f, iron, 0.52f, 0.52f, 16.0f * velmor::smoothStep (0.52f), 1.24f, 0.032f, -3.0f * velmor::smoothStep (0.52f) },
        { 0.5f, 1.0f, punch, 0.09f, 0.43f, 16.0f * velmor::smoothStep (0.43f), 1.58f, 0.012f, -3.0f * velmor::smoothStep (0.43f) },
        { 1.0f, 3.0f, 1.5f, 0.52f, 1.0f, 16.0f, 1.41f, 0.022f, -3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        const auto p = makeShaperParams (c.drive, c.load, c.character, 1.0);
        EXPECT_NEAR (p.amount, c.amount, 1e-5f);
        EXPECT_NEAR (p.push, c.push, 1e-5f);
        EXPECT_NEAR (20.0f * std::log10 (p.preGain), c.preGainDb, 1e-3f);
        EXPECT_NEAR (20.0f * std::log10 (p.postGain), c.postGainDb, 1e-3f);
        EXPECT_NEAR (p.curve, c.curve, 1e-6f);
        EXPECT_NEAR (p.bias, c.bias, 1e-6f);
        // The expected offset is tanh(curve * bias), e.g. at OPEN tanh(0.92 * 0.004).
        EXPECT_NEAR (p.biasOffset, std::tanh (c.curve * c.bias), 1e-6f);
    }
}

// The slew factor keeps its time constant across rates.
TEST (ShaperParams, SlewKeepsItsTimeConstantAcrossRates)
{
    // A fourth argument of 1.0 stands for 48 kHz; the expected slew is 0.5 * 0.006 + 0.0012 =
    // 0.0042.
    const float at48 = makeShaperParams (0.5f, 0.5f, iron, 1.0).slew;
    EXPECT_FLOAT_EQ (at48, 0.5f * 0.006f + 0.0012f);

    const float at96 = makeShaperParams (0.5f, 0.5f, iron, 0.5).slew;
    // At 96 kHz two steps must cover what one step covers at 48 kHz: 1 - (1 - a)^2 = 0.0042.
    EXPECT_NEAR (1.0 - std::pow (1.0 - at96, 2.0), at48, 1e-7);

    const float at24 = makeShaperParams (0.5f, 0.5f, iron, 2.0).slew;
    // At 24 kHz one step covers two 48 kHz steps: 1 - 0.9958^2 ≈ 0.00838.
    EXPECT_NEAR (at24, 1.0 - std::pow (1.0 - at48, 2.0), 1e-7);
}

TEST (ShaperMix, WeightFollowsLoadAndAmount)
{
    EXPECT_EQ (shaperMixWeight (0.0f, 0.0f), 0.0f);
    EXPECT_NEAR (shaperMixWeight (0.0f, 0.52f), velmor::smoothStep (0.52f) * 0.7f + std::sqrt (0.52f) * 0.22f + 0.08f, 1e-6f);
    // Load 0.5 with amount 0.1 is expected to give the same formula evaluated at 0.45.
    EXPECT_NEAR (shaperMixWeight (0.5f, 0.1f), velmor::smoothStep (0.45f) * 0.7f + std::sqrt (0.45f) * 0.22f + 0.08f, 1e-6f);
    EXPECT_EQ (shaperMixWeight (2.0f, 1.0f), 1.0f);
}

TEST (CharacterShaper, OffReturnsTheInputUnchanged)
{
    CharacterShaper shaper;
    shaper.prepare ({ 48000.0, 512, 2 });
    // Drive 0 with a tiny load must leave every input, even 12.0, bit-exact.
    const auto p = makeShaperParams (0.0f, 1e-6f, punch, 1.0);

    for (const float v : { 0.0f, 0.3f, -7.5f, 12.0f })
        EXPECT_EQ (shaper.characterShaper (v, 0, p, 1.0f), v);
}

// The transient term spans 1/48000 s whatever the rate: at 96 kHz (host) it
// is the difference over two samples of the four-times rate, at 44.1 kHz an
// interpolated fraction of one. Two shapers fed the same ramp with the same
// parameters differ only by that term.
TEST (CharacterShaper, TransientTermSpansOneSampleAt48kHz)
{
    const struct
    {
        double rate;
        float span; // of the four-times-rate sample
    } cases[] {
        { 96000.0, 2.0f }, { 192000.0, 4.0f }, { 72000.0, 1.5f }, { 44100.0, 0.91875f }, { 8000.0, 1.0f / 6.0f },
    };

    const auto p = makeShaperParams (0.5f, 0.5f, punch, 1.0);
    // The transient weight at PUNCH for this push.
    const float weight = 0.52f + 0.18f * p.push;
    constexpr float step = 1e-4f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        CharacterShaper reference, shaper;
        reference.prepare ({ 48000.0, 512, 2 });
        shaper.prepare ({ c.rate, 512, 2 });

        // The span equals rate / 48000, e.g. 44100 / 48000 = 0.91875, so at 44.1 kHz the shaper's
        // output differs from the reference by -0.08125 * weight * step.
        const float expected = weight * step * (c.span - 1.0f);
        int firstOff = -1;
        float differenceThere = 0.0f;
        for (int n = 0; n < 100; ++n)
        {
            const float x = step * static_cast<float> (n);
            const float a = reference.characterShaper (x, 1, p, 1.0f);
            const float b = shaper.characterShaper (x, 1, p, 1.0f);

            // Only ramp samples after 40 are checked, once both shapers have settled; the negated
            // comparison also treats a NaN difference as off.
            if (n > 40 && firstOff < 0 && ! (std::abs ((b - a) - expected) <= 2e-7f))
            {
                firstOff = n;
                differenceThere = b - a;
            }
        }
        EXPECT_EQ (firstOff, -1) << "first ramp sample off the expected difference " << expected
                                 << " (by more than 2e-7): it differs by " << differenceThere;
    }
}

// Quiet, slow programme with the shaper just switched on: every character
// passes it at about unity. OPEN mixes 30 % of the input sample back in, so
// it is no quieter than IRON and PUNCH.
TEST (CharacterShaper, QuietSlowSignalsPassAtAboutUnityInEveryCharacter)
{
    // One period of 50 Hz at 192000 is 3840 samples, so the loop runs three periods and skips the
    // first while the shaper settles.
    const auto slowSine = [] (int i) { return 0.01f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * i / 192000.0)); };

    for (const float character : { open, 0.5f, iron, 1.5f, punch })
    {
        SCOPED_TRACE (character);
        CharacterShaper shaper;
        shaper.prepare ({ 48000.0, 512, 2 });
        const auto p = makeShaperParams (0.0f, 0.01f, character, 1.0);

        float largestError = 0.0f;
        for (int i = 0; i < 3 * 3840; ++i)
        {
            const float x = slowSine (i);
            const float y = shaper.characterShaper (x, 0, p, 1.0f);
            if (i >= 3840)
                largestError = std::max (largestError, std::abs (y - x));
        }

        // 1 % of the 0.01 amplitude is 1e-4.
        EXPECT_LT (largestError, 0.01f * 0.01f); // 1 % of the amplitude
    }
}

// The transient term is the difference of the input sample: a step of the
// input shows up once, weighted by the character's transient weight (and by
// 0.7 at OPEN, which keeps 30 % of the plain input).
TEST (CharacterShaper, TransientTermFollowsTheInputStep)
{
    constexpr float step = 0.01f;

    for (const float character : { open, 0.5f, iron, 1.5f, punch })
    {
        SCOPED_TRACE (character);
        CharacterShaper shaper;
        shaper.prepare ({ 48000.0, 512, 2 });
        const auto p = makeShaperParams (0.5f, 0.01f, character, 1.0);

        const float weight = velmor::bus::characterBlend (character, 0.01f, 0.065f, 0.52f + 0.18f * p.push);
        // Below IRON the shaped share grows from 0.7 at OPEN, e.g. 0.85 at character 0.5; from
        // IRON upwards it is 1.
        const float shapedShare = character < iron ? 0.7f + 0.3f * character : 1.0f;

        // Sixteen silent samples settle the state before the step.
        for (int i = 0; i < 16; ++i)
            shaper.characterShaper (0.0f, 0, p, 1.0f);

        const float first = shaper.characterShaper (step, 0, p, 1.0f);
        const float second = shaper.characterShaper (step, 0, p, 1.0f);
        // Both samples are equal, so their steady parts cancel and only the transient term of the
        // step remains, expected at shapedShare * weight * 0.01.
        EXPECT_NEAR (first - second, shapedShare * weight * step, 2e-7f);
    }
}

TEST (CharacterShaper, OutputsStayFiniteAndWithinEightForAnyInput)
{
    // Denormal, huge, infinite and NaN inputs mixed with ordinary ones.
    const float inputs[] { 0.0f, 1e-40f, 0.5f, -1.0f, 8.0f, -9.0f, 1e30f, -1e30f, inf, -inf, std::nanf (""), 3.0f, -0.2f };

    for (const float character : { open, 0.5f, iron, 1.7f, punch })
        for (const float load : { 0.0f, 0.4f, 2.0f })
            for (const float breathe : { 1.0f, 0.8f, 0.65f })
                for (const double rate : { 48000.0, 96000.0, 44100.0 })
                {
                    SCOPED_TRACE (::testing::Message() << "character " << character << ", load " << load
                                                       << ", breathe " << breathe << ", rate " << rate);
                    CharacterShaper shaper;
                    shaper.prepare ({ rate, 512, 2 });
                    // The fourth argument is 48000 / rate, as in the 48 kHz cases above.
                    const auto p = makeShaperParams (1.0f, load, character, 48000.0 / rate);

                    int outOfBounds = 0;
                    float firstInput = 0.0f, firstOutput = 0.0f;
                    // Three passes with the two channels alternating, so state built by a bad
                    // sample carries into the following ones.
                    for (int repeat = 0; repeat < 3; ++repeat)
                        for (const float v : inputs)
                            for (int ch = 0; ch < 2; ++ch)
                            {
                                const float out = shaper.characterShaper (v, ch, p, breathe);
                                // The negated bound is true for NaN as well; only the first
                                // offender is kept for the message.
                                if (! (std::abs (out) <= 8.0f) && outOfBounds++ == 0) // NaN included
                                {
                                    firstInput = v;
                                    firstOutput = out;
                                }
                            }
                    EXPECT_EQ (outOfBounds, 0) << "outputs not finite within 8; the first: " << firstOutput
                                               << " for input " << firstInput;

                    // A NaN has not stuck in the state: ordinary samples give ordinary results.
                    for (int i = 0; i < 64; ++i)
                        shaper.characterShaper (0.1f, 0, p, breathe);
                    const float settled = shaper.characterShaper (0.1f, 0, p, breathe);
                    // After 64 ordinary samples, an input of 0.1 must give a clearly non-zero
                    // output.
                    EXPECT_GT (std::abs (settled), 0.001f);
                }
}

// The block form computes the curve for many samples together and runs the
// two channels side by side; it must give the per-sample form's bits, for one
// channel and for two, with and without breathe, at rates with and without
// the interpolated transient term, over lengths that do not divide evenly and
// hot programme with stray non-finite samples.
TEST (CharacterShaper, BlockFormGivesThePerSampleFormsBits)
{
    constexpr int length = 1500;
    Noise noise (11);
    std::vector<float> gains (length);
    std::array<std::vector<float>, 2> input { std::vector<float> (length), std::vector<float> (length) };
    for (int i = 0; i < length; ++i)
    {
        input[0][static_cast<size_t> (i)] = 3.0f * noise.uniform();
        input[1][static_cast<size_t> (i)] = 0.5f * noise.uniform();
        gains[static_cast<size_t> (i)] = 0.65f + 0.35f * std::abs (noise.uniform());
    }
    // One NaN and one infinity among the hot samples.
    input[0][100] = std::nanf ("");
    input[1][733] = inf;

    for (const float character : { open, 0.5f, iron, punch })
        for (const bool withBreathe : { false, true })
            for (const double rate : { 48000.0, 44100.0 })
                for (const size_t channels : { 1u, 2u })
                {
                    SCOPED_TRACE (::testing::Message() << "character " << character << ", breathe " << withBreathe << ", rate " << rate
                                                       << ", channels " << channels);
                    CharacterShaper perSample, block;
                    perSample.prepare ({ rate, 512, 2 });
                    block.prepare ({ rate, 512, 2 });
                    const auto p = makeShaperParams (0.8f, 0.6f, character, 48000.0 / rate);

                    // Both copies start as the input; with one channel, channel 1 of each stays
                    // untouched, so comparing it checks that the block form writes no second
                    // channel.
                    auto expected = input, actual = input;
                    for (size_t ch = 0; ch < channels; ++ch)
                        for (size_t i = 0; i < length; ++i)
                            expected[ch][i] = perSample.characterShaper (input[ch][i], static_cast<int> (ch), p, withBreathe ? gains[i] : 1.0f);

                    // Pieces of uneven lengths, as the section hands them over.
                    for (int start = 0, piece = 3; start < length; start += piece, piece = piece * 7 % 601 + 1)
                    {
                        const int n = std::min (piece, length - start);
                        block.processBlock (actual[0].data() + start, channels > 1 ? actual[1].data() + start : nullptr, n, p,
                                            withBreathe ? gains.data() + start : nullptr);
                    }

                    for (size_t ch = 0; ch < 2; ++ch)
                    {
                        int different = 0;
                        for (size_t i = 0; i < length; ++i)
                            different += std::memcmp (&expected[ch][i], &actual[ch][i], sizeof (float)) != 0;
                        EXPECT_EQ (different, 0) << "channel " << ch;
                    }
                }
}

//==============================================================================
TEST (BreatheGain, DeepWithHotProgrammeAndSaturatedSagReachesTheFloor)
{
    BreatheGain breathe;
    breathe.prepare ({ 192000.0, 512, 2 });
    // At depth 0 the gain is inactive and passes 1 even for hot input.
    EXPECT_FALSE (breathe.isActive());
    EXPECT_EQ (breathe.process (8.0f, 8.0f), 1.0f);

    breathe.setDepth (0.35f);
    breathe.setSagTarget (1.0f);
    EXPECT_TRUE (breathe.isActive());

    float gain = 1.0f;
    // One second of full-scale programme at 192 kHz with the sag target at 1 drives the level to 1
    // and the gain to 0.65 = 1 - 0.35.
    for (int i = 0; i < 192000; ++i)
        gain = breathe.process (8.0f, -8.0f);

    EXPECT_NEAR (breathe.getLevel(), 1.0, 1e-6);
    EXPECT_NEAR (gain, 0.65f, 1e-6f);
}

TEST (BreatheGain, SwitchingOffRampsDownOverFiftyMillisecondsThenClears)
{
    BreatheGain breathe;
    breathe.prepare ({ 4 * 48000.0, 512, 2 });
    // 50 ms at 192 kHz is 9600 samples.
    ASSERT_EQ (breathe.getRampLength(), 9600);

    breathe.setDepth (0.35f);
    // Long enough for the ramp up to finish, so the depth has reached 0.35.
    for (int i = 0; i < 20000; ++i)
        breathe.process (0.5f, 0.5f);
    ASSERT_EQ (breathe.getDepth(), 0.35f);

    breathe.setDepth (0.0f);
    breathe.setDepth (0.0f); // the same target again does not restart the ramp
    float previous = 0.0f;
    // One sample short of the ramp, so the gain is still active afterwards.
    for (int i = 0; i < 9599; ++i)
    {
        const float gain = breathe.process (0.5f, 0.5f);
        ASSERT_GE (gain, previous - 1e-6f); // the gain only comes back up
        previous = gain;
    }

    EXPECT_TRUE (breathe.isActive());
    EXPECT_GT (breathe.getDepth(), 0.0f);
    // The 9600th sample ends the ramp and clears level, envelope and sag to zero.
    breathe.process (0.5f, 0.5f);
    EXPECT_EQ (breathe.getDepth(), 0.0f);
    EXPECT_FALSE (breathe.isActive());
    EXPECT_EQ (breathe.getLevel(), 0.0);
    EXPECT_EQ (breathe.getEnvelope(), 0.0);
    EXPECT_EQ (breathe.getSmoothedSag(), 0.0);
}

// Attack 55 ms and release 0.45 s of the level, 20 ms of the sag smoothing,
// all at the four-times rate: one time constant covers 1 - 1/e of the way.
TEST (BreatheGain, BallisticsHaveTheirTimeConstants)
{
    constexpr double r4 = 192000.0;
    const double covered = 1.0 - std::exp (-1.0);

    BreatheGain breathe;
    breathe.prepare ({ r4, 512, 2 });
    breathe.setDepth (0.35f);

    // Envelope of 0.25 / (0.25 + 0.25) = 0.5, no sag: the level rises towards 0.5.
    for (int i = 0; i < static_cast<int> (0.055 * r4); ++i)
        breathe.process (0.25f, -0.25f);
    // After one 55 ms time constant the level is 0.5 * (1 - 1/e) ≈ 0.316.
    EXPECT_NEAR (breathe.getLevel(), 0.5 * covered, 1e-3);

    for (int i = 0; i < static_cast<int> (2.0 * r4); ++i)
        breathe.process (0.25f, -0.25f);
    ASSERT_NEAR (breathe.getLevel(), 0.5, 1e-6);

    for (int i = 0; i < static_cast<int> (0.45 * r4); ++i)
        breathe.process (0.0f, 0.0f);
    // After one 0.45 s release the level falls to 0.5 / e ≈ 0.184.
    EXPECT_NEAR (breathe.getLevel(), 0.5 * (1.0 - covered), 1e-3);

    breathe.setSagTarget (1.0f);
    for (int i = 0; i < static_cast<int> (0.02 * r4); ++i)
        breathe.process (0.0f, 0.0f);
    // The sag covers 1 - 1/e ≈ 0.632 of the way to 1 in 20 ms.
    EXPECT_NEAR (breathe.getSmoothedSag(), covered, 1e-4);
}

TEST (BreatheGain, NonFiniteInputCountsAsSilence)
{
    BreatheGain breathe;
    breathe.prepare ({ 192000.0, 512, 2 });
    breathe.setDepth (0.1f);

    for (int i = 0; i < 1000; ++i)
    {
        // NaN and infinity alternate with -infinity; the gain must stay within 0.65..1 and the
        // envelope at zero.
        const float gain = breathe.process (i % 2 ? std::nanf ("") : inf, -inf);
        ASSERT_TRUE (gain >= 0.65f && gain <= 1.0f);
    }
    EXPECT_EQ (breathe.getEnvelope(), 0.0);
}

TEST (BreatheDepth, ChoicesRoundHalfToEvenAndClamp)
{
    // Halves round to even, 0.5 to 0 and 1.5 to 2; 1 maps to 0.1, 2 and above to 0.35, negative
    // and NaN choices to 0.
    const std::pair<float, float> cases[] {
        { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 1.0f, 0.1f }, { 1.4f, 0.1f }, { 1.5f, 0.35f },
        { 2.0f, 0.35f }, { 7.0f, 0.35f }, { -3.0f, 0.0f }, { std::nanf (""), 0.0f },
    };
    for (const auto& [choice, depth] : cases)
        EXPECT_EQ (CharacterSection::breatheDepthFor (choice), depth) << choice;
}

//==============================================================================
struct SectionRun
{
    CharacterSection section;
    // Both channels start as copies of the input and are processed in place.
    std::vector<float> left, right;

    SectionRun (double rate, int block, const std::vector<float>& input) : left (input), right (input)
    {
        section.prepare ({ rate, static_cast<juce::uint32> (block), 2 });
        // Kept for run, which cuts the signal into pieces of this length.
        this->block = block;
    }

    void run (float drive, float load, float character)
    {
        // The last piece is shorter when the length is not a multiple of block.
        for (size_t start = 0; start < left.size(); start += static_cast<size_t> (block))
        {
            const auto n = std::min (static_cast<size_t> (block), left.size() - start);
            float* channels[] { left.data() + start, right.data() + start };
            juce::dsp::AudioBlock<float> piece (channels, 2, n);
            section.process (juce::dsp::ProcessContextReplacing<float> (piece), { drive, load, character });
        }
    }

    int block = 0;
};

// A fixed seed, so every call with the same length and level gives the same signal.
std::vector<float> noise (size_t length, float level)
{
    Noise n (5);
    std::vector<float> v (length);
    for (auto& x : v)
        x = level * n.uniform();
    return v;
}

TEST (CharacterSection, OffOnlyDelaysByTheOversamplerLatency)
{
    const auto input = noise (4000, 0.8f);
    SectionRun run (48000.0, 256, input);
    ASSERT_EQ (run.section.getLatency(), 61.0f);

    // Drive 0 and load 0 switch the shaper off: the output is the input 61 samples late, with
    // zeros before that.
    run.run (0.0f, 0.0f, iron);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (run.left[i], i >= 61 ? input[i - 61] : 0.0f) << i;
}

// With the shaper fully mixed in, the shaped signal lines up with the
// delayed chain signal: the best match to the input is exactly 61 samples late.
TEST (CharacterSection, ShapedSignalLinesUpWithTheDelayedChain)
{
    std::vector<float> input (6000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * static_cast<float> (std::sin (0.02 * static_cast<double> (i)) + 0.5 * std::sin (0.13 * static_cast<double> (i)));

    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        SectionRun run (rate, 512, input);
        run.run (1.0f, 2.0f, open);

        int bestLag = -1;
        double bestCorrelation = -1.0;
        // Lags 50 to 71 around the expected 61; starting at sample 1000 skips the settling and
        // keeps every index in range.
        for (int lag = 50; lag < 72; ++lag)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;
            for (size_t i = 1000; i < input.size(); ++i)
            {
                const double x = input[i - static_cast<size_t> (lag)], y = run.left[i];
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            // Normalised correlation, so the shaper's level change does not affect which lag wins.
            const double correlation = xy / std::sqrt (xx * yy);
            if (correlation > bestCorrelation)
            {
                bestCorrelation = correlation;
                bestLag = lag;
            }
        }

        EXPECT_EQ (bestLag, 61);
        EXPECT_GT (bestCorrelation, 0.95);
    }
}

TEST (CharacterSection, OutputsStayFiniteAndWithinEight)
{
    std::vector<float> input = noise (3000, 20.0f);
    // Every 97th sample is non-finite, infinity at even indices and NaN at odd ones, e.g. sample 0
    // infinity and 97 NaN.
    for (size_t i = 0; i < input.size(); i += 97)
        input[i] = i % 2 ? std::nanf ("") : inf;

    for (const float character : { open, iron, punch })
    {
        SectionRun run (48000.0, 480, input);
        // The deepest breathe setting with full sag, reached through the section's own breathe
        // gain.
        run.section.getBreatheGain().setDepth (0.35f);
        run.section.getBreatheGain().setSagTarget (1.0f);
        run.run (1.0f, 1.5f, character);

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (run.left[i])) << i;
            ASSERT_LE (std::abs (run.left[i]), 8.0f) << i;
        }
    }
}
} // namespace
