/*
 * Exercises PreampNamModel, a two-channel slot that loads a NAM model file per channel and runs
 * blocks through it. The tests check which rates and widths are accepted, what a failed
 * preparation reports and clears, and when a second prepare keeps the loaded models. They also
 * check converter latency and model block size, centring of the idle output, refused blocks and
 * unload. Every case prepares a slot before calling centreIdleOutput or process. The model files
 * are built in memory by runner_documents.h, and each slot keeps pointing at their bytes.
 */
#include "velmor/runner/preamp_nam_model.h"
#include "runner_documents.h"

#include "velmor/engine/slimmable_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using nam::test::A2Rate;
using runner_test::ModelFile;
using namespace velmor::runner;

namespace
{
// Default maximum block passed to prepare, and the chunk size runStereo uses unless a test asks
// for another.
constexpr int blockSize = 512;
// Name passed to every prepare; the expected error texts begin with it, for example "1073 embedded
// A2 model is empty.".
const juce::String modelName ("1073");

// Feeds a signal to both channels (or only the first numChannels) in blocks.
std::vector<std::vector<float>> runStereo (PreampNamModel& slot, const std::vector<float>& left, const std::vector<float>& right,
                                           int block = blockSize, int numChannels = 2)
{
    // Both output channels are collected even when numChannels is 1. Channel 1 then holds whatever
    // the slot left in the buffer.
    std::vector<std::vector<float>> out (2, std::vector<float> (left.size()));
    // Only one buffer is used; it is resized in place for each chunk rather than allocated again.
    juce::AudioBuffer<float> buffer (2, block);
    // Walks the signal in chunks of block. The right signal must be at least as long as the left,
    // whose length sets the count.
    for (std::size_t done = 0; done < left.size(); done += static_cast<std::size_t> (block))
    {
        // The last chunk may be short: 2048 samples in chunks of 512 give four full chunks, while
        // 100 samples give one chunk of 100.
        const int n = static_cast<int> (std::min (left.size() - done, static_cast<std::size_t> (block)));
        // The last argument asks JUCE to avoid reallocating, so a short final chunk reuses the
        // same storage.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + done, n);
        buffer.copyFrom (1, 0, right.data() + done, n);
        // Every chunk is expected to be accepted; a refused chunk is reported by gtest but the
        // loop goes on.
        EXPECT_TRUE (slot.process (buffer, numChannels));
        // Copies channel c of the processed chunk to the same offset in its output signal.
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), n, out[static_cast<std::size_t> (c)].begin() + static_cast<long> (done));
    }
    return out;
}

// A signal of one value throughout, used for silence and DC tests.
std::vector<float> constant (std::size_t length, float value)
{
    return std::vector<float> (length, value);
}

// Host rates from 8000 to 768000 are accepted and values just outside are refused. Native rates of
// 44100 and 48000.5 are refused even when the host matches. Widths 0 and 1 pass while 0.5, 2 and
// NaN fail, and NaN or infinite host rates fail too.
TEST (PreampNamModelPreparation, RejectsRatesAndWidthsOutsideTheirSets)
{
    // A valid unity-gain file at 48 kHz, so only the rate and width arguments decide each case.
    const ModelFile file (runner_test::gainDocument (1.0f, 48000.0));
    struct Case
    {
        double hostRate, nativeRate, width;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 7999.9, 48000, 1.0, false }, { 768000.5, 48000, 1.0, false }, { nan, 48000, 1.0, false },
        { std::numeric_limits<double>::infinity(), 48000, 1.0, false },  { 44100, 44100, 1.0, false },
        { 44100, 48000.5, 1.0, false }, { 44100, 48000, 0.5, false }, { 44100, 48000, nan, false },
        { 44100, 48000, 2.0, false }, { 8000, 48000, 1.0, true }, { 768000, 48000, 1.0, true },
        { 44100, 48000, 0.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.hostRate) + " / " + std::to_string (c.nativeRate) + " / " + std::to_string (c.width));
        PreampNamModel slot;
        bool result = false;
        // Bad arguments must come back as false with an error text, never as an exception.
        EXPECT_NO_THROW (result = slot.prepare (c.hostRate, blockSize, file.data(), file.size(), modelName, c.nativeRate, c.width));
        EXPECT_EQ (result, c.accepted);
        EXPECT_EQ (slot.isReady(), c.accepted);
        // A refusal must leave the slot fully unloaded: no latency, and centring cannot succeed.
        if (! c.accepted)
        {
            EXPECT_EQ (slot.getLastError(), "Invalid NAM preparation rate or width.");
            EXPECT_EQ (slot.getLatency(), 0);
            EXPECT_FALSE (slot.centreIdleOutput());
        }
        else
        {
            EXPECT_TRUE (slot.getLastError().isEmpty());
        }
    }
}

// Each case first prepares a working slot and then calls prepareStereo with one bad input. The
// failure must report its own text and clear both channels, not just the bad one.
TEST (PreampNamModelPreparation, FailuresReportTheirTextAndUnloadEverything)
{
    const ModelFile good (runner_test::gainDocument (1.0f, 48000.0));
    const ModelFile wrongRate (runner_test::gainDocument (1.0f, 44100.0));
    // Turns the gain document into a model with two outputs, so it is refused as not mono.
    auto stereoOut = runner_test::gainDocument (1.0f, 48000.0);
    stereoOut["config"]["layers"][0]["head"]["out_channels"] = 2;
    stereoOut["weights"] = { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f };
    const ModelFile twoOutputs (stereoOut);
    auto oldVersion = runner_test::gainDocument (1.0f, 48000.0);
    oldVersion["version"] = "0.4.0";
    const ModelFile unsupported (oldVersion);
    // Truncated JSON, so parsing fails inside nlohmann::json and its error text is passed through.
    const ModelFile notJson (std::string ("{ \"version\": "));

    struct Case
    {
        const void* left;
        std::size_t leftSize;
        const void* right;
        std::size_t rightSize;
        std::string text;
    };
    // A null pointer and a zero size both count as empty. The rate check compares the file's own
    // "sample_rate" with the native rate passed in. The version check reports the version string
    // read from the file.
    const Case cases[] = {
        { nullptr, good.size(), good.data(), good.size(), "1073 embedded A2 model is empty." },
        { good.data(), good.size(), good.data(), 0, "1073 embedded A2 model is empty." },
        { wrongRate.data(), wrongRate.size(), wrongRate.data(), wrongRate.size(), "1073 A2 model rate does not match its prepared rate." },
        { good.data(), good.size(), twoOutputs.data(), twoOutputs.size(), "1073 A2 model must be mono one-in/one-out." },
        { unsupported.data(), unsupported.size(), good.data(), good.size(), "Model config is an unsupported version 0.4.0." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PreampNamModel slot;
        // A working preparation first: a failure must throw all of it away.
        ASSERT_TRUE (slot.prepare (44100, blockSize, good.data(), good.size(), modelName, 48000, 1.0));
        ASSERT_TRUE (slot.centreIdleOutput());
        ASSERT_EQ (slot.getLatency(), 80);

        // Starts true so that a call which throws, and never assigns result, cannot pass the check
        // below.
        bool result = true;
        EXPECT_NO_THROW (result = slot.prepareStereo (44100, blockSize, c.left, c.leftSize, c.right, c.rightSize, modelName, 48000, 1.0));
        EXPECT_FALSE (result);
        EXPECT_EQ (slot.getLastError().toStdString(), c.text);
        EXPECT_FALSE (slot.isReady());
        EXPECT_EQ (slot.getLatency(), 0);
        // Model, converter, kept data pointer and native rate must all be reset on both channels.
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (slot.getChannel (ch).model, nullptr);
            EXPECT_EQ (slot.getChannel (ch).converter, nullptr);
            EXPECT_EQ (slot.getChannel (ch).blobData, nullptr);
            EXPECT_EQ (slot.getChannel (ch).nativeRate, 0.0);
        }
        EXPECT_FALSE (slot.centreIdleOutput());

        // A slot that failed to prepare refuses to process, even a cleared buffer.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        EXPECT_FALSE (slot.process (buffer, 2));
    }

    // A parse failure on a fresh slot reports nlohmann::json's exception text unchanged.
    PreampNamModel slot;
    EXPECT_FALSE (slot.prepare (48000, blockSize, notJson.data(), notJson.size(), modelName, 48000, 1.0));
    EXPECT_TRUE (slot.getLastError().startsWith ("[json.exception.parse_error")) << slot.getLastError();
}

// A file is recognised by its data pointer, not by its contents. Preparing again from the same
// pointer keeps the loaded models and converters. Any other pointer loads the file again.
TEST (PreampNamModelPreparation, SameFileKeepsTheModelOtherFilesLoadAnew)
{
    const ModelFile file (runner_test::gainDocument (1.5f, 48000.0));
    // The same bytes in a separate string, so at a different address.
    const ModelFile copy (file.bytes);
    PreampNamModel slot;

    ASSERT_TRUE (slot.prepare (44100, blockSize, file.data(), file.size(), modelName, 48000, 1.0));
    const auto* left = slot.getChannel (0).model.get();
    const auto* right = slot.getChannel (1).model.get();
    const auto* converter = slot.getChannel (0).converter.get();
    EXPECT_NE (left, right) << "each channel has its own model";

    // Second prepare with identical arguments: the models and the converter are the very same
    // objects.
    ASSERT_TRUE (slot.prepare (44100, blockSize, file.data(), file.size(), modelName, 48000, 1.0));
    EXPECT_EQ (slot.getChannel (0).model.get(), left);
    EXPECT_EQ (slot.getChannel (1).model.get(), right);
    EXPECT_EQ (slot.getChannel (0).converter.get(), converter);

    // Equal bytes elsewhere count as another file.
    ASSERT_TRUE (slot.prepare (44100, blockSize, copy.data(), copy.size(), modelName, 48000, 1.0));
    // After reloading from the copy, the channel refers to the copy's bytes.
    EXPECT_EQ (slot.getChannel (0).blobData, copy.data());

    // Kept model, other native rate.
    EXPECT_FALSE (slot.prepare (44100, blockSize, copy.data(), copy.size(), modelName, 96000, 1.0));
    EXPECT_EQ (slot.getLastError(), "Reused NAM model has a different native rate.");

    // Without "sample_rate" the file passes the rate test, but its model has no
    // native rate, so keeping it fails.
    const ModelFile rateless (runner_test::gainDocument (1.0f, std::nullopt));
    // The rateless file is new to the slot, so it loads, and the check against the file's rate has
    // nothing to compare.
    ASSERT_TRUE (slot.prepare (44100, blockSize, rateless.data(), rateless.size(), modelName, 96000, 1.0));
    EXPECT_EQ (slot.getChannel (0).model->getExpectedSampleRate(), -1.0);
    // The same pointer again, so the model is kept. Its expected rate of -1 does not equal 96000,
    // and the preparation fails.
    EXPECT_FALSE (slot.prepare (44100, blockSize, rateless.data(), rateless.size(), modelName, 96000, 1.0));
    EXPECT_EQ (slot.getLastError(), "Reused NAM model has a different native rate.");
}

// Checks, for each pair of host and native rate, whether converters are built, what latency is
// reported and the model's maximum block. The expected blocks fit ceil(native / host × 512) + 8;
// for example 44100 into 48000 gives ceil(557.3) = 558, and 558 + 8 = 566.
TEST (PreampNamModelPreparation, ConvertersAndModelBlockFollowTheRates)
{
    const ModelFile file48 (runner_test::gainDocument (1.0f, 48000.0));
    const ModelFile file96 (runner_test::gainDocument (1.0f, 96000.0));
    struct Case
    {
        double hostRate, nativeRate;
        bool resampling;
        int latency, modelBlock;
    };
    // 48000.4 and 47999.6 count as equal to 48000, so no converter is built and the latency is 0.
    // The model block still follows the exact ratio: ceil(48000 / 47999.6 × 512) = 513, plus 8
    // gives 521.
    const Case cases[] = {
        { 44100, 96000, true, 80, 1123 },  { 44100, 48000, true, 80, 566 },  { 48000, 48000, false, 0, 520 },
        { 48000.4, 48000, false, 0, 520 }, { 47999.6, 48000, false, 0, 521 }, { 48000, 96000, true, 53, 1032 },
        { 192000, 48000, true, 209, 136 }, { 96000, 96000, false, 0, 520 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.hostRate) + " / " + std::to_string (c.nativeRate));
        // Picks the file whose declared rate matches the native rate, so the rate check passes.
        const auto& file = c.nativeRate == 48000 ? file48 : file96;
        PreampNamModel slot;
        ASSERT_TRUE (slot.prepare (c.hostRate, blockSize, file.data(), file.size(), modelName, c.nativeRate, 1.0)) << slot.getLastError();
        EXPECT_EQ (slot.isResampling(), c.resampling);
        EXPECT_EQ (slot.getLatency(), c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (slot.getChannel (ch).converter != nullptr, c.resampling);
            // Both channels get the same converter setup and the same model block size.
            EXPECT_EQ (slot.getChannel (ch).model->getMaxBlockSize(), c.modelBlock);
        }
    }

    // Slightly off 48 kHz still needs a converter, which cannot take a fractional rate.
    PreampNamModel slot;
    // 0.6 Hz off 48000 is past the tolerance for equal rates, so a converter is needed, and the
    // converter refuses a fractional host rate. Its error text reaches getLastError.
    EXPECT_FALSE (slot.prepare (48000.6, blockSize, file48.data(), file48.size(), modelName, 48000, 1.0));
    EXPECT_EQ (slot.getLastError(), "Invalid SRC sample rate");
    EXPECT_FALSE (slot.prepare (44100.5, blockSize, file48.data(), file48.size(), modelName, 48000, 1.0));
    EXPECT_EQ (slot.getLastError(), "Invalid SRC sample rate");
}

// One slot is prepared three times from the same container file. Each time the kept model switches
// to the sub-model its width picks: width 0 picks gain 0.25 and width 1 picks gain 2.
TEST (PreampNamModelPreparation, WidthSelectsTheSubModel)
{
    const ModelFile container (runner_test::gainContainerDocument (0.25f, 2.0f, 48000.0));
    PreampNamModel slot;

    struct Case
    {
        double width;
        float gain;
    };
    // Back and forth on the same file: the kept model changes its width.
    for (const Case c : { Case { 0.0, 0.25f }, Case { 1.0, 2.0f }, Case { 0.0, 0.25f } })
    {
        // Host and native rate are both 48 kHz, so no converter is involved and the output is the
        // input times the gain.
        ASSERT_TRUE (slot.prepare (48000, blockSize, container.data(), container.size(), modelName, 48000, c.width)) << slot.getLastError();
        ASSERT_TRUE (slot.centreIdleOutput());
        EXPECT_NE (dynamic_cast<nam::SlimmableModel*> (slot.getChannel (0).model.get()), nullptr);
        const auto out = runStereo (slot, constant (2048, 0.5f), constant (2048, -1.0f));
        // At the last of 2048 samples the gain model gives 0.5 × 0.25 = 0.125 at width 0, and 0.5
        // × 2 = 1 at width 1.
        EXPECT_FLOAT_EQ (out[0].back(), 0.5f * c.gain) << c.width;
        EXPECT_FLOAT_EQ (out[1].back(), -1.0f * c.gain) << c.width;
    }
}

// Runs two A2 WaveNet files, native 48 kHz and 96 kHz, at host 48 kHz (direct for the first file)
// and host 44.1 kHz (through converters). After centreIdleOutput, silence must come out as exact
// zeros.
TEST (PreampNamModelCentring, SilenceInGivesExactlyZeroOut)
{
    const ModelFile file48 (nam::test::a2WaveNetDocument (8, A2Rate::k48, 11));
    const ModelFile file96 (nam::test::a2WaveNetDocument (3, A2Rate::k96, 12));

    for (double hostRate : { 48000.0, 44100.0 })
    {
        for (const auto* file : { &file48, &file96 })
        {
            // The native rate passed in must match the file's own rate.
            const double native = file == &file48 ? 48000.0 : 96000.0;
            SCOPED_TRACE (std::to_string (hostRate) + " / " + std::to_string (native));
            PreampNamModel slot;
            ASSERT_TRUE (slot.prepare (hostRate, blockSize, file->data(), file->size(), modelName, native, 1.0)) << slot.getLastError();

            // Uncentred, the biases make the model hum a constant for silence.
            const auto raw = runStereo (slot, constant (4096, 0.0f), constant (4096, 0.0f));
            // Shows that without centring the model puts out a nonzero value for silence, so the
            // exact zeros below come from centreIdleOutput.
            EXPECT_GT (std::abs (raw[0].back()), 1e-4f);

            // Centring belongs right after preparation, before the converters
            // have carried any of that hum.
            ASSERT_TRUE (slot.prepare (hostRate, blockSize, file->data(), file->size(), modelName, native, 1.0));
            ASSERT_TRUE (slot.centreIdleOutput());
            // Exact equality, not a tolerance, for 8192 samples on both channels.
            const auto centred = runStereo (slot, constant (8192, 0.0f), constant (8192, 0.0f));
            for (const auto& channel : centred)
                for (float x : channel)
                    ASSERT_EQ (x, 0.0f);

            // And a signal still comes through.
            const auto loud = runStereo (slot, constant (4096, 0.3f), constant (4096, 0.3f));
            // After centring, a 0.3 DC input still gives a clearly nonzero output.
            EXPECT_GT (std::abs (loud[0].back()), 1e-4f);
        }
    }
}

// A slimmable WaveNet builds its narrow model when the width is set and hands
// it over on its next process call: that must happen before the idle output
// is measured, or the centring would subtract the wrong model's hum.
TEST (PreampNamModelCentring, SlimmableWaveNetIsCentredAtItsChosenWidth)
{
    // Turns an A2 WaveNet into a slimmable one that may slice its channels to 3 or 8.
    auto document = nam::test::a2WaveNetDocument (8, A2Rate::k48, 41);
    document["config"]["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" },
                                                     { "kwargs", { { "allowed_channels", { 3, 8 } } } } };
    // Slicing needs a one-tap head: keep the first of the 16 head taps.
    auto weights = document["weights"].get<std::vector<float>>();
    // headStart lies 16 × 8 + 2 values from the end of the weights.
    const auto headStart = weights.size() - 16 * 8 - 2;
    // Erasing from headStart + 8 up to the last two values leaves one tap's 8 head weights,
    // followed by the 2 values that end the array.
    weights.erase (weights.begin() + static_cast<long> (headStart) + 8, weights.end() - 2);
    document["weights"] = weights;
    document["config"]["layers"][0]["head"]["kernel_size"] = 1;
    const ModelFile file (document);

    std::vector<float> tone (4096);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));

    std::vector<std::vector<float>> outputs;
    // A fresh slot for each width. Width 0 runs twice, so the first and third outputs must match
    // exactly.
    for (double width : { 0.0, 1.0, 0.0 })
    {
        SCOPED_TRACE (width);
        PreampNamModel slot;
        ASSERT_TRUE (slot.prepare (44100, blockSize, file.data(), file.size(), modelName, 48000, width)) << slot.getLastError();
        ASSERT_NE (dynamic_cast<nam::SlimmableModel*> (slot.getChannel (0).model.get()), nullptr);
        ASSERT_TRUE (slot.centreIdleOutput());

        // The general WaveNet's idle output moves by an ulp with the block
        // length (the fixed-shape models' does not), so near zero is all that
        // holds here; the wrong model's hum would be orders larger.
        const auto silence = runStereo (slot, constant (4096, 0.0f), constant (4096, 0.0f));
        for (float x : silence[0])
            ASSERT_LT (std::abs (x), 1e-6f);
        outputs.push_back (runStereo (slot, tone, tone)[0]);
    }
    // The narrow and full models must give different outputs for the same tone, or the width had
    // no effect.
    EXPECT_NE (outputs[0], outputs[1]) << "the narrow model plays at width 0";
    // Two separate preparations at width 0 must give the same output for the tone, bit for bit.
    EXPECT_EQ (outputs[0], outputs[2]);
}

TEST (PreampNamModelCentring, NonFiniteIdleOutputFails)
{
    auto document = runner_test::gainDocument (10.0f, 48000.0);
    document["weights"][2] = 3e38f; // conv bias: silence already overflows
    const ModelFile file (document);

    PreampNamModel slot;
    // Loading succeeds; only the idle-output measurement can reveal the overflow.
    ASSERT_TRUE (slot.prepare (48000, blockSize, file.data(), file.size(), modelName, 48000, 1.0));
    bool result = true;
    // The conv bias of 3e38 passes through silence and is then scaled by the gain of 10. That
    // gives 3e39, above the largest float, so the measured output is infinite.
    EXPECT_NO_THROW (result = slot.centreIdleOutput());
    EXPECT_FALSE (result);
    EXPECT_EQ (slot.getLastError(), "NAM zero-input output is not finite.");
    EXPECT_FALSE (slot.isReady());
    EXPECT_EQ (slot.getChannel (0).model, nullptr);
}

// Each case is refused and must leave its buffer untouched: more samples than the prepared 256,
// zero samples, a channel count below 1, or a buffer with no channels.
TEST (PreampNamModelProcessing, BadBlocksAreRefusedUntouched)
{
    const ModelFile file (runner_test::gainDocument (2.0f, 48000.0));
    PreampNamModel slot;
    ASSERT_TRUE (slot.prepare (44100, 256, file.data(), file.size(), modelName, 48000, 1.0));
    ASSERT_TRUE (slot.centreIdleOutput());
    EXPECT_EQ (slot.getMaxBlock(), 256);

    struct Case
    {
        int channels, samples, numChannels;
    };
    // A refusal leaves every sample at 0.75, the value written in before the call.
    for (const auto c : { Case { 2, 257, 2 }, Case { 2, 0, 2 }, Case { 2, 64, 0 }, Case { 2, 64, -1 }, Case { 0, 64, 2 } })
    {
        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                buffer.setSample (ch, i, 0.75f);
        EXPECT_FALSE (slot.process (buffer, c.numChannels));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.75f);
    }
    // A refused block must not unload the slot.
    EXPECT_TRUE (slot.isReady()) << "a refused block is no failure of the slot";

    // A zero maximum block becomes 1.
    EXPECT_TRUE (slot.prepare (48000, 0, file.data(), file.size(), modelName, 48000, 1.0));
    EXPECT_EQ (slot.getMaxBlock(), 1);
}

// Host and native rates match, so the comb runs directly and each channel's model keeps five
// samples of its own history. A call with numChannels 1 must advance only the left model.
TEST (PreampNamModelProcessing, MonoBufferRunsOnlyTheLeftModel)
{
    // Direct (no converter) comb y = x[t] + x[t - 5], so each model's state shows.
    const ModelFile file (runner_test::combDocument (5, 48000.0));
    PreampNamModel slot;
    ASSERT_TRUE (slot.prepare (48000, 64, file.data(), file.size(), modelName, 48000, 1.0)) << slot.getLastError();
    ASSERT_TRUE (slot.centreIdleOutput());

    std::vector<float> a (64), b (64), c (64);
    for (int i = 0; i < 64; ++i)
    {
        a[static_cast<std::size_t> (i)] = 0.01f * static_cast<float> (i + 1);
        b[static_cast<std::size_t> (i)] = -0.5f;
        c[static_cast<std::size_t> (i)] = 0.02f * static_cast<float> (i % 7);
    }

    // Both models are primed with a; their histories now hold a[59] to a[63].
    runStereo (slot, a, a, 64, 2);
    // numChannels 1: the left model takes b and the right model keeps a's tail.
    const auto monoOut = runStereo (slot, b, b, 64, 1);
    const auto out = runStereo (slot, c, c, 64, 2);

    // The mono call left the second channel's buffer alone.
    EXPECT_EQ (monoOut[1], b);
    for (std::size_t i = 0; i < 64; ++i)
    {
        // For the first five outputs of c the delayed term comes from the previous call's tail.
        // Left uses b[59 + i], right uses a[59 + i]; for example at i = 0 the right output is c[0]
        // + a[59] = 0 + 0.6 = 0.6.
        const float leftHistory = i < 5 ? b[59 + i] : c[i - 5];
        const float rightHistory = i < 5 ? a[59 + i] : c[i - 5];
        EXPECT_FLOAT_EQ (out[0][i], c[i] + leftHistory) << i;
        EXPECT_FLOAT_EQ (out[1][i], c[i] + rightHistory) << i;
    }

    // A one-channel buffer does the same.
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    // A buffer with one channel is accepted even when numChannels asks for two.
    EXPECT_TRUE (slot.process (mono, 2));
}

// unload drops the models, the callback, the resampling and the latency, but keeps the maximum
// block from the last prepare.
TEST (PreampNamModelProcessing, UnloadKeepsBlockSizeAndSilencesTheSlot)
{
    const ModelFile file (runner_test::gainDocument (2.0f, 48000.0));
    PreampNamModel slot;
    ASSERT_TRUE (slot.prepare (44100, 128, file.data(), file.size(), modelName, 48000, 1.0));
    // The slot was prepared for 44.1 kHz against a 48 kHz model, so it held converters and a
    // nonzero latency before this call.
    slot.unload();
    EXPECT_FALSE (slot.isReady());
    EXPECT_FALSE (slot.isResampling());
    EXPECT_EQ (slot.getLatency(), 0);
    // The 128 given to prepare survives unload.
    EXPECT_EQ (slot.getMaxBlock(), 128);
    EXPECT_EQ (slot.getChannel (1).model, nullptr);
    EXPECT_FALSE (static_cast<bool> (slot.getChannel (0).modelCallback));
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    EXPECT_FALSE (slot.process (buffer, 2));
}
} // namespace
