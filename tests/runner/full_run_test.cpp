// The runner as the processors use it: models of the embedded shape, a chirp
// at every host rate the latency table names, switched NORMAL -> HIGH ->
// NORMAL while playing.
#include "velmor/runner/nam_quality_slots.h"
#include "runner_documents.h"
#include "signal_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using nam::test::A2Rate;
using runner_test::ModelFile;
using namespace velmor::runner;

namespace
{
// One block size is used both for prepare and for the blocks that play feeds to the runner.
constexpr int blockSize = 512;

// The phase is 2π f0 (e^{kt} − 1) / k, so the instantaneous frequency is f0·e^{kt}. With k = ln(f1
// / f0) / duration, the frequency reaches f1 exactly at the end of the signal. The amplitude is
// 0.3.
std::vector<float> chirp (std::size_t length, double rate)
{
    // Exponential sweep 40 Hz -> 12 kHz.
    const double f0 = 40.0, f1 = 12000.0;
    const double duration = static_cast<double> (length) / rate;
    // For example, at 0.9 s of signal, k = ln(300) / 0.9 ≈ 6.34 per second.
    const double k = std::log (f1 / f0) / duration;
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        out[i] = 0.3f * static_cast<float> (std::sin (2.0 * runner_test::pi * f0 * (std::exp (k * t) - 1.0) / k));
    }
    return out;
}

// Plays the chirp in stereo (right channel inverted); slotAt gives the request per block start.
template <typename SlotAt>
std::vector<std::vector<float>> play (NamQualitySlots& runner, const std::vector<float>& input, SlotAt slotAt)
{
    // One output vector per channel, as long as the input, filled block by block.
    std::vector<std::vector<float>> out (2, std::vector<float> (input.size()));
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (std::size_t pos = 0; pos < input.size(); pos += blockSize)
    {
        // Every block is blockSize samples except possibly the last, which takes whatever remains.
        const int n = static_cast<int> (std::min<std::size_t> (blockSize, input.size() - pos));
        // avoidReallocating is true, and n never exceeds the blockSize the buffer was created
        // with.
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, input[pos + static_cast<std::size_t> (i)]);
            buffer.setSample (1, i, -input[pos + static_cast<std::size_t> (i)]);
        }
        // slotAt receives the block's starting sample, so a requested switch takes effect on a
        // block boundary.
        EXPECT_TRUE (runner.process (buffer, 2, slotAt (pos), false)) << pos;
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), n, out[static_cast<std::size_t> (c)].begin() + static_cast<long> (pos));
    }
    return out;
}

// Largest absolute difference between neighbouring samples over [max(from, 1), min(to, size)).
// Starting at 1 keeps i - 1 in range, and an empty range returns 0.
float largestStep (const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, signal.size()); ++i)
        largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));
    return largest;
}

TEST (NamQualitySlotsFullRun, ChirpAtEveryHostRateSwitchesWithoutJumps)
{
    const ModelFile model48 (nam::test::a2ContainerDocument (A2Rate::k48, 21));
    const ModelFile model96 (nam::test::a2ContainerDocument (A2Rate::k96, 23));

    // Rates from 44100 up to 192000, so the runner resamples for every rate here except the native
    // 48 kHz and 96 kHz ones.
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // 0.9 s of chirp. The switch to HIGH comes at about 0.1 s and the switch back at about 0.5
        // s.
        const auto length = static_cast<std::size_t> (0.9 * rate);
        const auto input = chirp (length, rate);
        // Switch points are rounded down to whole blocks so they fall on a block start. At 44100,
        // 0.1 × 44100 = 4410, and 4410 / 512 = 8 blocks, so the switch lands at sample 4096.
        const auto toHigh = static_cast<std::size_t> (0.1 * rate) / blockSize * blockSize;
        const auto toNormal = static_cast<std::size_t> (0.5 * rate) / blockSize * blockSize;

        // Prepares a runner and reports both slots' error texts if preparation fails.
        auto prepared = [&] (NamQualitySlots& runner)
        {
            const bool ok = runner.prepare (rate, blockSize, model96.data(), model96.size(), model48.data(), model48.size(), "A2");
            EXPECT_TRUE (ok) << runner.getSlot (1).getLastError() << runner.getSlot (2).getLastError();
            return ok;
        };

        // Three runners are prepared alike. One switches; the other two stay on NORMAL or on HIGH
        // for the whole run and serve as references.
        NamQualitySlots switching (false), normal (false), high (false);
        ASSERT_TRUE (prepared (switching) && prepared (normal) && prepared (high));

        const auto out = play (switching, input, [&] (std::size_t pos)
                               { return pos >= toHigh && pos < toNormal ? NamQualitySlots::high : NamQualitySlots::normal; });
        const auto normalOut = play (normal, input, [] (std::size_t) { return NamQualitySlots::normal; });
        const auto highOut = play (high, input, [] (std::size_t) { return NamQualitySlots::high; });
        // After the switch back, the runner has settled on NORMAL by the end of the run.
        EXPECT_EQ (switching.getActiveSlot(), NamQualitySlots::normal);

        // Warm-up history plus crossfade is how long a switch takes before the output should
        // follow the new slot.
        const auto settle = static_cast<std::size_t> (switching.getHistoryLength() + switching.getCrossfadeLength());
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (float x : out[ch])
                ASSERT_TRUE (std::isfinite (x));

            // The output moved to HIGH and back: it follows each reference once settled.
            EXPECT_NEAR (out[ch][toNormal - 1], highOut[ch][toNormal - 1], 0.05f);
            EXPECT_NEAR (out[ch].back(), normalOut[ch].back(), 0.05f);

            for (auto request : { toHigh, toNormal })
            {
                // The window runs from the request through the settle time plus 2000 more samples,
                // so it covers both warm-up and fade.
                const auto from = request, to = request + settle + 2000;
                // The larger per-sample step of the two references is the step the chirp itself
                // produces without any switch.
                const float own = std::max (largestStep (normalOut[ch], from, to), largestStep (highOut[ch], from, to));
                const float switched = largestStep (out[ch], from, to);
                // The crossfade adds at most (high - normal) / fade length per sample.
                EXPECT_LE (switched, 1.1f * own + 0.002f) << "channel " << ch << ", switch at " << request;
                // Makes sure the reference window has real signal in it, so the bound above does
                // not pass trivially.
                EXPECT_GT (own, 0.0f);
            }
        }
    }
}
} // namespace
