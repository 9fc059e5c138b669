/*
 * Tests the runner that holds NORMAL and HIGH slots, plus an ECO slot in the bus form, built from
 * a 96 kHz and a 48 kHz model document. Small documents with easily predicted output (gains and a
 * comb) are used, so exact per-sample values can be checked. Player feeds a stereo signal through
 * process block by block, keeps the output, and records the active slot after each block, so tests
 * can check the shape of a switch and the block in which it finishes. The tests cover preparation
 * (warm-up and crossfade lengths, latency alignment, failure and recovery) and the mapping from
 * requests to slots. They also cover realtime switches with an unheard warm-up and a linear
 * crossfade, cancellation, requests made mid-fade, priming switches, and refused or silent blocks.
 */
#include "velmor/runner/nam_quality_slots.h"
#include "runner_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using runner_test::ModelFile;
using namespace velmor::runner;

namespace
{
constexpr int blockSize = 512;
// This name begins each slot's error text, as the failure test checks.
const juce::String modelName ("Vintage 73");

using Stereo = std::vector<std::vector<float>>;

// Constant stereo signal: every left sample is left and every right sample is right.
Stereo stereo (std::size_t length, float left, float right)
{
    return { std::vector<float> (length, left), std::vector<float> (length, right) };
}

// Seeded uniform noise in [-0.5, 0.5) on both channels. The same seed gives the same signal.
Stereo noise (std::size_t length, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stereo out (2, std::vector<float> (length));
    for (auto& channel : out)
        for (auto& x : channel)
            x = dist (rng);
    return out;
}

// Plays an input signal through a runner block by block, keeping the output
// and the runner's state after every block.
struct Player
{
    // Player holds references to the runner and the input, so both must outlive it. The output
    // starts as zeros, one vector per channel, as long as the input.
    Player (NamQualitySlots& runnerToPlay, const Stereo& signal, int blockLength = blockSize)
        : runner (runnerToPlay), input (signal), block (blockLength), output (2, std::vector<float> (signal[0].size(), 0.0f))
    {
    }

    NamQualitySlots& runner;
    const Stereo& input;
    int block;
    Stereo output;
    // One entry per played block, in order. With equal block sizes, the index is the block number
    // counted from the start of the signal.
    std::vector<int> activeAfterBlock;
    // The position persists across play calls, so successive calls continue through the same
    // signal and output.
    std::size_t position = 0;

    // Plays count samples (whole blocks of `block`, a shorter last one).
    void play (std::size_t count, int requestedSlot, bool prime = false, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (2, block);
        const auto end = position + count;
        while (position < end)
        {
            // Whole blocks of `block` samples, with a shorter one where count runs out before a
            // block boundary.
            const int n = static_cast<int> (std::min (end - position, static_cast<std::size_t> (block)));
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input[static_cast<std::size_t> (c)].data() + position, n);
            // On failure the ASSERT returns from play only. The calling test keeps running, but it
            // is marked as failed.
            ASSERT_TRUE (runner.process (buffer, numChannels, requestedSlot, prime)) << "at " << position;
            for (int c = 0; c < 2; ++c)
                std::copy_n (buffer.getReadPointer (c), n, output[static_cast<std::size_t> (c)].begin() + static_cast<long> (position));
            activeAfterBlock.push_back (runner.getActiveSlot());
            position += static_cast<std::size_t> (n);
        }
    }
};

// Memoryless gain models: NORMAL multiplies by 0.5, HIGH by 2; the ECO slot
// (width 0 of the 48 kHz container) by 0.25.
struct GainFiles
{
    // The 96 kHz document feeds the HIGH slot. The 48 kHz container feeds NORMAL and, in the bus
    // form, ECO.
    ModelFile model48 { runner_test::gainContainerDocument (0.25f, 0.5f, 48000.0) };
    ModelFile model96 { runner_test::gainDocument (2.0f, 96000.0) };
};

// Passes the files in the order prepare takes them: the 96 kHz model first, then the 48 kHz model.
bool prepare (NamQualitySlots& runner, const GainFiles& files, double rate, int maxBlock = blockSize)
{
    return runner.prepare (rate, maxBlock, files.model96.data(), files.model96.size(), files.model48.data(), files.model48.size(), modelName);
}

TEST (NamQualitySlotsPreparation, WarmUpAndCrossfadeLengthsFollowTheRate)
{
    const GainFiles files;
    struct Case
    {
        double rate;
        int warmUp, crossfade;
    };
    // 0.02 x 8025 = 160.5 rounds to the even 160.
    for (const auto c : { Case { 48000, 9600, 960 }, Case { 44100, 8820, 882 }, Case { 22050, 4410, 441 }, Case { 8025, 1605, 160 } })
    {
        NamQualitySlots runner (false);
        ASSERT_TRUE (prepare (runner, files, c.rate)) << c.rate;
        // The warm-up history is 0.2 s of the host rate, so 48000 gives 9600 and 8025 gives 1605.
        // The crossfade is 0.02 s, so 44100 gives 882.
        EXPECT_EQ (runner.getHistoryLength(), c.warmUp) << c.rate;
        EXPECT_EQ (runner.getCrossfadeLength(), c.crossfade) << c.rate;
        // No slot is active until the first block is played.
        EXPECT_EQ (runner.getActiveSlot(), -1);
    }
}

TEST (NamQualitySlotsPreparation, EveryHostRateAlignsBothSlotsToTheSlowerOne)
{
    const GainFiles files;
    struct Case
    {
        double rate;
        int latency;
    };
    // A fixed latency per host rate. The test then checks that every slot, not only the slower
    // one, shows that same delay.
    for (const auto c : { Case { 44100, 80 }, Case { 48000, 53 }, Case { 88200, 97 }, Case { 96000, 105 }, Case { 192000, 209 } })
    {
        for (int slot : { NamQualitySlots::eco, NamQualitySlots::normal, NamQualitySlots::high })
        {
            SCOPED_TRACE (std::to_string (c.rate) + ", slot " + std::to_string (slot));
            NamQualitySlots runner (true);
            ASSERT_TRUE (prepare (runner, files, c.rate));
            EXPECT_EQ (runner.getLatencySamples(), c.latency);

            // An impulse comes out at the runner's latency whichever slot plays.
            auto input = stereo (4096, 0.0f, 0.0f);
            // The impulses sit at different positions in each channel, so a channel swap or a
            // per-channel offset would be caught.
            input[0][100] = 1.0f;
            input[1][300] = 1.0f;
            Player player { runner, input };
            player.play (4096, slot);

            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                // The peak is found by magnitude, and its index minus the impulse position must
                // equal the reported latency.
                const auto peak = std::max_element (player.output[ch].begin(), player.output[ch].end(),
                                                    [] (float a, float b) { return std::abs (a) < std::abs (b); });
                EXPECT_EQ (peak - player.output[ch].begin(), (ch == 0 ? 100 : 300) + c.latency);
            }
        }
    }
}

TEST (NamQualitySlotsPreparation, FailureLeavesTheRunnerSilentWithTheSlotsText)
{
    const GainFiles files;
    NamQualitySlots runner (false);
    // A null pointer with size 0 for the 96 kHz model fails preparation. The HIGH slot reports the
    // empty model.
    EXPECT_FALSE (runner.prepare (48000, blockSize, nullptr, 0, files.model48.data(), files.model48.size(), modelName));
    EXPECT_FALSE (runner.isReady());
    EXPECT_EQ (runner.getSlot (NamQualitySlots::high).getLastError(), "Vintage 73 embedded A2 model is empty.");

    // A document declaring 44100 Hz is passed in the 48 kHz position, so the NORMAL slot reports a
    // rate mismatch.
    const ModelFile wrongRate (runner_test::gainDocument (1.0f, 44100.0));
    EXPECT_FALSE (runner.prepare (48000, blockSize, files.model96.data(), files.model96.size(), wrongRate.data(), wrongRate.size(), modelName));
    EXPECT_EQ (runner.getSlot (NamQualitySlots::normal).getLastError(), "Vintage 73 A2 model rate does not match its prepared rate.");

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // A runner whose last preparation failed refuses blocks.
    EXPECT_FALSE (runner.process (buffer, 2, NamQualitySlots::normal, false));

    // A good preparation afterwards works.
    EXPECT_TRUE (prepare (runner, files, 48000));
    EXPECT_TRUE (runner.process (buffer, 2, NamQualitySlots::normal, false));
}

TEST (NamQualitySlotsProcessing, ChannelStripHasNoEcoSlotMixBusHasOne)
{
    const GainFiles files;
    // With a constant input of +1 and -1, the settled output equals plus and minus the playing
    // slot's gain.
    const auto input = stereo (2048, 1.0f, -1.0f);

    struct Case
    {
        bool eco;
        int requested, expectedSlot;
        float gain;
    };
    // Strip: requests 0, -4 and 1 give NORMAL, and 7 gives HIGH. Bus: 0 and -1 give ECO, 1 gives
    // NORMAL, and 2 gives HIGH. Each slot is checked by its gain.
    const Case cases[] = {
        { false, 0, NamQualitySlots::normal, 0.5f }, { false, -4, NamQualitySlots::normal, 0.5f },
        { false, 1, NamQualitySlots::normal, 0.5f }, { false, 7, NamQualitySlots::high, 2.0f },
        { true, 0, NamQualitySlots::eco, 0.25f },    { true, -1, NamQualitySlots::eco, 0.25f },
        { true, 1, NamQualitySlots::normal, 0.5f },  { true, 2, NamQualitySlots::high, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.eco ? "bus" : "strip") + ", request " + std::to_string (c.requested));
        NamQualitySlots runner (c.eco);
        EXPECT_TRUE (prepare (runner, files, 44100));
        // If preparation failed, the EXPECT above has already flagged it. The remaining checks
        // would only add noise.
        if (! runner.isReady())
            continue;
        EXPECT_EQ (runner.hasEcoSlot(), c.eco);
        EXPECT_EQ (runner.getSlot (NamQualitySlots::eco).isReady(), c.eco);
        // The strip's ECO slot holds no model for channel 0, while the bus's ECO slot does.
        EXPECT_EQ (runner.getSlot (NamQualitySlots::eco).getChannel (0).model != nullptr, c.eco);

        // The first block plays the requested slot at once, without a fade.
        Player player { runner, input };
        player.play (512, c.requested);
        EXPECT_EQ (runner.getActiveSlot(), c.expectedSlot);
        EXPECT_EQ (runner.getTargetSlot(), c.expectedSlot);
        // 2048 samples in total. The last sample shows the steady gain of the chosen slot.
        player.play (1536, c.requested);
        EXPECT_NEAR (player.output[0].back(), c.gain, 1e-5f);
        EXPECT_NEAR (player.output[1].back(), -c.gain, 1e-5f);
    }
}

// Realtime switch: the old slot alone for L samples after the request, then a
// linear move to the new one over the crossfade; the active slot changes at
// the end of the block in which the fade completes.
TEST (NamQualitySlotsProcessing, RealtimeSwitchWarmsUpUnheardThenCrossfades)
{
    const GainFiles files;
    struct Case
    {
        double rate;
        int warmUp, fade;
    };
    for (const auto c : { Case { 48000, 9600, 960 }, Case { 44100, 8820, 882 } })
    {
        SCOPED_TRACE (c.rate);
        NamQualitySlots runner (false);
        ASSERT_TRUE (prepare (runner, files, c.rate));
        const auto input = stereo (40000, 1.0f, 0.5f);
        Player player { runner, input };

        // The request falls on a block boundary, after ten blocks (5120 samples) of NORMAL.
        const std::size_t request = 10 * blockSize;
        player.play (request, NamQualitySlots::normal);
        player.play (input[0].size() - request, NamQualitySlots::high);

        for (std::size_t i = request; i < input[0].size(); ++i)
        {
            const auto sinceRequest = static_cast<int> (i - request);
            // g is HIGH's weight. It stays 0 for warm-up samples after the request, then rises by
            // 1 / fade per sample, with the first faded sample already at 1 / fade, until it
            // reaches 1. At 48 kHz, sample 9600 after the request has g = 1/960.
            float g = 0.0f;
            if (sinceRequest >= c.warmUp)
                g = std::min (1.0f, static_cast<float> (sinceRequest - c.warmUp + 1) / static_cast<float> (c.fade));
            // The mix moves from NORMAL's gain of 0.5 to HIGH's gain of 2. The left input of 1
            // shows the gain directly, and the right input of 0.5 halves it.
            const float expected = 0.5f + (2.0f - 0.5f) * g;
            ASSERT_NEAR (player.output[0][i], expected, 2e-5f) << "sample " << sinceRequest << " after the request";
            ASSERT_NEAR (player.output[1][i], 0.5f * expected, 2e-5f) << "sample " << sinceRequest << " after the request";
        }

        // At 48 kHz: 5120 + 9600 + 960 - 1 = 15679, and 15679 / 512 = 30. So NORMAL is still
        // active after block 29 and HIGH is active after block 30.
        const auto lastFadeSample = request + static_cast<std::size_t> (c.warmUp + c.fade - 1);
        const auto fadeEndsInBlock = lastFadeSample / blockSize;
        EXPECT_EQ (player.activeAfterBlock[fadeEndsInBlock - 1], NamQualitySlots::normal);
        EXPECT_EQ (player.activeAfterBlock[fadeEndsInBlock], NamQualitySlots::high);
    }
}

TEST (NamQualitySlotsProcessing, ReselectingTheActiveSlotDuringWarmUpCancelsWithoutFade)
{
    const GainFiles files;
    NamQualitySlots runner (false);
    ASSERT_TRUE (prepare (runner, files, 48000));
    const auto input = stereo (60000, 1.0f, 1.0f);
    Player player { runner, input };

    player.play (5120, NamQualitySlots::normal);
    // Four blocks of HIGH leave the runner in warm-up with 9600 - 2048 = 7552 samples remaining.
    player.play (4 * blockSize, NamQualitySlots::high);
    EXPECT_EQ (runner.getTargetSlot(), NamQualitySlots::high);
    EXPECT_EQ (runner.getWarmUpRemaining(), 9600 - 4 * blockSize);

    // Asking for NORMAL again cancels the pending switch. The target returns to NORMAL, and the
    // output never moves toward HIGH.
    player.play (10 * blockSize, NamQualitySlots::normal);
    EXPECT_EQ (runner.getTargetSlot(), NamQualitySlots::normal);
    for (std::size_t i = 1000; i < player.position; ++i)
        ASSERT_NEAR (player.output[0][i], 0.5f, 1e-6f) << i;

    // Asking again starts the whole warm-up anew.
    const auto again = player.position;
    player.play (input[0].size() - again, NamQualitySlots::high);
    // A full 9600 samples pass at NORMAL's gain before the first sample moves toward HIGH.
    for (std::size_t i = again; i < again + 9600; ++i)
        ASSERT_NEAR (player.output[0][i], 0.5f, 1e-6f) << i;
    EXPECT_GT (player.output[0][again + 9600], 0.5f);
    EXPECT_NEAR (player.output[0].back(), 2.0f, 1e-5f);
}

TEST (NamQualitySlotsProcessing, RequestDuringTheCrossfadeWaitsForItsEnd)
{
    const GainFiles files;
    NamQualitySlots runner (true);
    // A maximum block of 64 with 64-sample blocks lets the test land at precise positions inside
    // the fade.
    ASSERT_TRUE (prepare (runner, files, 48000, 64));
    const auto input = stereo (48000, 1.0f, 1.0f);
    Player player { runner, input, 64 };

    player.play (1024, NamQualitySlots::normal);
    // Into the middle of the NORMAL -> HIGH crossfade.
    player.play (9600 + 448, NamQualitySlots::high);
    EXPECT_EQ (runner.getCrossfadePosition(), 448);
    const auto change = player.position;
    // ECO is requested while the NORMAL to HIGH fade is still running.
    player.play (input[0].size() - change, NamQualitySlots::eco);

    // The fade continues linearly to HIGH: no step back to NORMAL.
    for (std::size_t i = change; i < change + 512; ++i)
    {
        // The fade continues where it stopped. The first sample after the change is fade sample
        // 449, and the 512 samples checked are the 960 - 448 that remain.
        const float g = static_cast<float> (i - change + 449) / 960.0f;
        ASSERT_NEAR (player.output[0][i], 0.5f + 1.5f * g, 2e-5f) << i - change;
    }
    // Then the ECO request is taken up as a fresh switch from HIGH.
    const auto eco = change + 512;
    for (std::size_t i = eco; i < eco + 9600; ++i)
        ASSERT_NEAR (player.output[0][i], 2.0f, 2e-5f) << i - eco;
    EXPECT_NEAR (player.output[0][eco + 9600 + 959], 0.25f, 2e-5f);
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::eco);

    // Nowhere a step larger than one crossfade step.
    for (std::size_t i = 1000; i < player.output[0].size(); ++i)
        ASSERT_LE (std::abs (player.output[0][i] - player.output[0][i - 1]), 1.75f / 960.0f + 1e-5f) << i;
}

// A priming switch replays exactly the last L input samples through the new
// slot before the block, and the block is the new slot's output at once. The
// new slot is a comb y[t] = x[t] + x[t - (L + 1)], so both ends of the replay show.
TEST (NamQualitySlotsProcessing, PrimingReplaysExactlyTheHistory)
{
    constexpr int historyLength = 9600;
    constexpr int aligned = 53; // NORMAL waits for HIGH's converter at 48 kHz
    // The comb adds the input delayed by L + 1 = 9601 samples.
    const ModelFile comb (runner_test::combDocument (historyLength + 1, 48000.0));
    const ModelFile gain96 (runner_test::gainDocument (2.0f, 96000.0));

    NamQualitySlots runner (false);
    // The comb goes in the 48 kHz position, so the NORMAL slot plays it, and a plain gain of 2
    // goes in the 96 kHz position for HIGH.
    ASSERT_TRUE (runner.prepare (48000, blockSize, gain96.data(), gain96.size(), comb.data(), comb.size(), modelName));
    ASSERT_EQ (runner.getLatencySamples(), aligned);

    auto input = noise (30000, 5);
    // The switch comes at sample 12800, after 25 blocks.
    const std::size_t start = 25 * blockSize;
    // Mono blocks before the switch: the second channel carries junk the
    // history must not keep.
    for (std::size_t i = 0; i < start; ++i)
        input[1][i] = 0.9f;

    Player player { runner, input };
    // HIGH plays the first 25 blocks in mono, so the runner is passed only channel 0 for them.
    player.play (start, NamQualitySlots::high, false, 1);
    // A single NORMAL block, primed and in stereo. The switch has to complete within this block.
    player.play (blockSize, NamQualitySlots::normal, true, 2);
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::normal);
    EXPECT_EQ (runner.getTargetSlot(), NamQualitySlots::normal);
    // A priming switch leaves no warm-up pending.
    EXPECT_EQ (runner.getWarmUpRemaining(), 0);

    // What the comb saw, in absolute sample indices: silence, then the replayed
    // history from start - L, then the block.
    auto seen = [&] (std::size_t ch, long t) -> float
    {
        // Before start - L nothing was replayed, so the comb's memory holds zeros there.
        if (t < static_cast<long> (start) - historyLength)
            return 0.0f;
        // Channel 1 was never passed to the runner before the switch, so its history is silence
        // despite the 0.9 values in the buffer.
        if (ch == 1 && t < static_cast<long> (start))
            return 0.0f;
        return input[ch][static_cast<std::size_t> (t)];
    };

    for (std::size_t ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            // Output sample start + i shows the comb's input shifted by the 53-sample aligned
            // latency.
            const long t = static_cast<long> (start) + i - aligned;
            // For the earliest outputs, the delayed term falls before start - L and is zero. For
            // later outputs, it lands inside the replayed history. A replay one sample too long or
            // too short would therefore show at one end or the other.
            const float expected = seen (ch, t) + seen (ch, t - (historyLength + 1));
            ASSERT_NEAR (player.output[ch][start + static_cast<std::size_t> (i)], expected, 1e-6f) << "channel " << ch << ", sample " << i;
        }
}

TEST (NamQualitySlotsProcessing, BadBlocksAreRefusedUntouched)
{
    const GainFiles files;
    NamQualitySlots runner (false);
    // Before any preparation the runner reports a maximum block of 512.
    EXPECT_EQ (runner.getMaxBlock(), 512);
    juce::AudioBuffer<float> unprepared (2, 64);
    unprepared.clear();
    // An unprepared runner refuses the block.
    EXPECT_FALSE (runner.process (unprepared, 2, 1, false));

    // Prepared for at most 256 samples per block.
    ASSERT_TRUE (prepare (runner, files, 48000, 256));
    struct Case
    {
        int samples, numChannels;
    };
    // The refused cases are 257 samples (one more than the maximum), an empty block, zero
    // channels, and a negative channel count.
    for (const auto c : { Case { 257, 2 }, Case { 0, 2 }, Case { 64, 0 }, Case { 64, -2 } })
    {
        juce::AudioBuffer<float> buffer (2, c.samples);
        // Every sample is filled with 0.75 so that any write by the refused call would show.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.samples; ++i)
                buffer.setSample (ch, i, 0.75f);
        SCOPED_TRACE (std::to_string (c.samples) + " samples, " + std::to_string (c.numChannels) + " channels");
        EXPECT_FALSE (runner.process (buffer, c.numChannels, 1, false));
        int touched = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.samples; ++i)
                touched += buffer.getSample (ch, i) != 0.75f ? 1 : 0;
        EXPECT_EQ (touched, 0) << "samples of the refused block changed";
    }
    EXPECT_EQ (runner.getActiveSlot(), -1) << "refused blocks do not count as the first block";
}

TEST (NamQualitySlotsProcessing, ClearedBuffersAreSilenceForHistoryAndSwitch)
{
    const GainFiles files;
    NamQualitySlots runner (false);
    ASSERT_TRUE (prepare (runner, files, 44100));
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        // NORMAL plays for five blocks, then HIGH is requested, and block 30 also asks for a
        // priming switch. With silent input, gain models must give exact zeros through warm-up,
        // fade and priming.
        ASSERT_TRUE (runner.process (buffer, 2, b < 5 ? NamQualitySlots::normal : NamQualitySlots::high, b == 30));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << b;
    }
}
} // namespace
