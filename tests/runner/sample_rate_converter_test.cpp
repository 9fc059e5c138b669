/*
 * Tests SampleRateConverter, which takes host-rate blocks and converts them to the model rate. It
 * hands each piece to a model callback and converts the callback's output back, reporting the
 * delay this adds as its latency. The converter is built for one model rate, and prepare then sets
 * the host rate and maximum block. The tests check latencies, block sizes and rejected settings,
 * unity gain, passband amplitude and phase, and stage counters over long runs. They also check the
 * failure state for overlong blocks and how many samples reach the model. One test drives a single
 * PolyphaseResampler stage directly to measure images and aliases.
 */
#include "velmor/runner/sample_rate_converter.h"
#include "signal_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using runner_test::firstSampleOffTarget;
using runner_test::toDecibels;
using runner_test::toneAt;
using namespace velmor::runner;

namespace
{
constexpr int blockSize = 512;

// Mono model that copies channel 0 through, so any change in the output comes from the converter
// alone.
void identityModel (float** inputs, float** outputs, int frames)
{
    std::copy (inputs[0], inputs[0] + frames, outputs[0]);
}

// Runs a whole signal through a prepared converter in blocks of the given
// sizes (cycled), checking that each block comes out complete.
std::vector<float> runThrough (SampleRateConverter& converter, const std::vector<float>& input,
                               const std::vector<int>& blockSizes, const SampleRateConverter::ModelCallback& model)
{
    std::vector<float> output (input.size());
    // Sized to the converter's maximum block, so every block size handed to it must stay within
    // that.
    std::vector<float> in (static_cast<size_t> (converter.getMaxBlock()));
    std::size_t done = 0;
    std::size_t next = 0;
    while (done < input.size())
    {
        // The block sizes repeat in order, and the last block is cut to what remains; for example
        // sizes { 512, 1, 77 } over 600 samples give blocks of 512, 1, 77 and 10.
        const auto n = std::min (input.size() - done, static_cast<std::size_t> (blockSizes[next++ % blockSizes.size()]));
        std::copy_n (input.begin() + static_cast<long> (done), n, in.begin());
        float* inputs[1] = { in.data() };
        // The converter writes straight into the result at the current offset, so each call must
        // produce exactly n host samples.
        float* outputs[1] = { output.data() + done };
        converter.process (inputs, outputs, static_cast<int> (n), model);
        EXPECT_FALSE (converter.hasFailed()) << "block at " << done;
        done += n;
    }
    return output;
}

// One row of the latency table: host rate, model rate and the latency expected for a 512-sample
// maximum block.
struct LatencyCase
{
    double hostRate;
    double modelRate;
    int latency;
};

// Every host rate of the table around both model rates; equal rates need no converter.
const LatencyCase latencyTable[] = {
    { 44100, 48000, 80 }, { 44100, 96000, 80 },  { 48000, 96000, 53 },   { 88200, 48000, 97 },
    { 88200, 96000, 53 }, { 96000, 48000, 105 }, { 192000, 48000, 209 }, { 192000, 96000, 105 },
};

std::string describe (const LatencyCase& c)
{
    return std::to_string (static_cast<int> (c.hostRate)) + " Hz host, " + std::to_string (static_cast<int> (c.modelRate)) + " Hz model";
}

// The model block is the host block scaled to the model rate and rounded up: 48000 / 44100 × 512 =
// 557.3, so 558.
TEST (SampleRateConverterPreparation, LatencyForA512SampleBlock)
{
    for (const auto& c : latencyTable)
    {
        SampleRateConverter converter (c.modelRate);
        converter.prepare (c.hostRate, blockSize);
        EXPECT_EQ (converter.getLatency(), c.latency) << describe (c);
        EXPECT_EQ (converter.getModelBlock(), static_cast<int> (std::ceil (c.modelRate / c.hostRate * blockSize))) << describe (c);
        EXPECT_FALSE (converter.hasFailed());
    }
}

TEST (SampleRateConverterPreparation, RejectsBadRatesAndBlockSizes)
{
    // Fractional, zero, negative, non-finite and overly high host rates (1000001 in this case)
    // must all be refused with the same invalid_argument text.
    const double badHostRates[] = { 44100.5, 48000.6, 0.0, -44100.0, 1000001.0, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity() };
    for (double rate : badHostRates)
    {
        SampleRateConverter converter (48000.0);
        try
        {
            converter.prepare (rate, blockSize);
            ADD_FAILURE() << "accepted host rate " << rate;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Invalid SRC sample rate");
        }
    }

    try
    {
        // A fractional model rate is only refused when prepare is called, not in the constructor.
        SampleRateConverter (48000.5).prepare (44100.0, blockSize);
        ADD_FAILURE() << "accepted a fractional model rate";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Invalid SRC sample rate");
    }

    // The maximum block must lie from 1 to 1048576 (2^20); 0, -1 and 2^20 + 1 are refused, and
    // both ends of the range pass below.
    for (int block : { 0, -1, 1048577 })
    {
        SampleRateConverter converter (48000.0);
        try
        {
            converter.prepare (44100.0, block);
            ADD_FAILURE() << "accepted block " << block;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Invalid SRC maximum block size");
        }
    }

    for (int block : { 1, 1048576 })
    {
        SampleRateConverter converter (48000.0);
        EXPECT_NO_THROW (converter.prepare (44100.0, block)) << block;
    }
}

// Preparing again with identical settings keeps both stage objects and resets their state, so the
// same noise gives the same output. A new block size or rate also gives a correct setup: the
// output and latency match those of a fresh preparation.
TEST (SampleRateConverterPreparation, SameSettingsResetTheStagesOthersRebuildThem)
{
    SampleRateConverter converter (48000.0);
    converter.prepare (44100.0, blockSize);
    const auto* down = converter.getDownStage();
    const auto* up = converter.getUpStage();

    std::vector<float> noise (4096);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (auto& x : noise)
        x = dist (rng);
    // Fixed seed, so the noise and every output compared below are reproducible.
    const auto first = runThrough (converter, noise, { blockSize }, identityModel);

    converter.prepare (44100.0, blockSize);
    EXPECT_EQ (converter.getDownStage(), down);
    EXPECT_EQ (converter.getUpStage(), up);
    EXPECT_EQ (converter.getLatency(), 80);
    // Reset and primed again: the same input gives the same output.
    EXPECT_EQ (runThrough (converter, noise, { blockSize }, identityModel), first);

    // A smaller maximum block must not change the signal: 256-sample blocks give the same output
    // as the 512-sample run.
    converter.prepare (44100.0, 256);
    EXPECT_NE (converter.getDownStage(), nullptr);
    EXPECT_EQ (converter.getMaxBlock(), 256);
    EXPECT_EQ (runThrough (converter, noise, { 256 }, identityModel), first);

    // A new host rate brings that rate's latency from the table.
    converter.prepare (88200.0, 256);
    EXPECT_EQ (converter.getLatency(), 97);
}

// A run of ones, a tenth of a second long (4410 samples at 44.1 kHz), must come out as silence
// early and as exactly 1 once the filters have settled.
TEST (SampleRateConverterProcessing, ConstantInputComesBackAtUnityGain)
{
    for (const auto& c : latencyTable)
    {
        SCOPED_TRACE (describe (c));
        SampleRateConverter converter (c.modelRate);
        converter.prepare (c.hostRate, blockSize);

        // Block sizes between 1 and the maximum of 512 test that the internal buffering hands back
        // a complete block each time.
        const std::vector<float> ones (static_cast<std::size_t> (c.hostRate / 10), 1.0f);
        // Irregular block sizes: every block must still come out whole.
        const auto out = runThrough (converter, ones, { 512, 1, 77, 300, 511, 2 }, identityModel);

        // Before the latency only the filters' far tails reach the output.
        const auto latency = static_cast<std::size_t> (converter.getLatency());
        // Only the first half of the latency is checked against silence, within 1e-3.
        EXPECT_EQ (firstSampleOffTarget (out, 0, latency / 2, 0.0f, 1e-3f), -1) << "first sample off silence before the latency";
        EXPECT_EQ (firstSampleOffTarget (out, latency + 1000, out.size(), 1.0f, 2e-6f), -1) << "first sample off unity after it";
    }
}

TEST (SampleRateConverterProcessing, InterpolatedTableRatesKeepUnityGain)
{
    SampleRateConverter converter (48000.0);
    // 44101 Hz is not a table rate, so at least one stage is not exact, and gain must still stay
    // within 2e-6 of unity.
    converter.prepare (44101.0, blockSize);
    EXPECT_FALSE (converter.getDownStage()->isExact() && converter.getUpStage()->isExact());
    const std::vector<float> ones (20000, 1.0f);
    const auto out = runThrough (converter, ones, { blockSize }, identityModel);
    EXPECT_EQ (firstSampleOffTarget (out, 2000, out.size(), 1.0f, 2e-6f), -1) << "first sample off unity";
}

// A sine through converter, identity model and converter comes back with its
// own amplitude and phase, delayed by exactly the reported latency.
TEST (SampleRateConverterProcessing, PassbandSineKeepsAmplitudeAndPhaseAfterTheLatency)
{
    // Test frequencies from 50 Hz to 18 kHz, so all of them lie below the lowest Nyquist frequency
    // in the table.
    const double frequencies[] = { 50.0, 440.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0 };
    double worstDb = 0.0, worstPhase = 0.0;

    for (const auto& c : latencyTable)
    {
        for (double f : frequencies)
        {
            SCOPED_TRACE (describe (c) + ", " + std::to_string (f) + " Hz");
            SampleRateConverter converter (c.modelRate);
            converter.prepare (c.hostRate, blockSize);

            // A quarter second of sine at half amplitude.
            const auto length = static_cast<std::size_t> (c.hostRate / 4);
            const auto input = runner_test::sine (length, f, c.hostRate, 0.5f);
            const auto output = runThrough (converter, input, { blockSize }, identityModel);

            // Compare the output from latency on with the input from 0 on.
            const auto start = static_cast<std::size_t> (converter.getLatency()) + 4096;
            // The measured span starts 4096 samples past the latency, which leaves out the
            // filters' settling time.
            const auto count = length - start;
            // The reference tone is measured on the input, latency samples earlier than the output
            // span.
            const auto expected = toneAt (input, start - static_cast<std::size_t> (converter.getLatency()), count, f, c.hostRate);
            // Drops the first latency samples, so index k of shifted lines up with index k of the
            // input if the reported latency is exact.
            std::vector<float> shifted (output.begin() + converter.getLatency(), output.end());
            const auto measured = toneAt (shifted, start - static_cast<std::size_t> (converter.getLatency()), count, f, c.hostRate);

            // The ratio of the measured tone to the reference gives a gain error in dB and a phase
            // error in radians; a latency off by even one sample would show up as a phase error.
            const double db = toDecibels (std::abs (measured) / std::abs (expected));
            const double phase = std::arg (measured / expected);
            EXPECT_NEAR (db, 0.0, 0.05);
            EXPECT_NEAR (phase, 0.0, 0.002);
            worstDb = std::max (worstDb, std::abs (db));
            worstPhase = std::max (worstPhase, std::abs (phase));
        }
    }
    std::printf ("[ figures  ] passband 50 Hz .. 18 kHz: worst gain error %.4f dB, worst phase error %.5f rad\n", worstDb, worstPhase);
}

// After 1000 blocks each stage's input count must stay under four times its capacity plus one
// block, so the count does not keep growing.
TEST (SampleRateConverterProcessing, CountersStayBoundedOverManyBlocks)
{
    for (const auto& c : latencyTable)
    {
        SCOPED_TRACE (describe (c));
        SampleRateConverter converter (c.modelRate);
        converter.prepare (c.hostRate, blockSize);
        std::vector<float> in (blockSize, 0.5f), out (blockSize);
        float* inputs[1] = { in.data() };
        float* outputs[1] = { out.data() };
        // The input stays at 0.5 throughout, so after many blocks the output must have settled at
        // 0.5.
        for (int b = 0; b < 1000; ++b)
        {
            converter.process (inputs, outputs, blockSize, identityModel);
            const auto* down = converter.getDownStage();
            const auto* up = converter.getUpStage();
            ASSERT_LT (down->getInputCount(), 4 * down->getCapacity() + blockSize);
            ASSERT_LT (up->getInputCount(), 4 * up->getCapacity() + static_cast<std::size_t> (converter.getModelBlock()));
        }
        EXPECT_FALSE (converter.hasFailed());
        EXPECT_NEAR (out.back(), 0.5f, 1e-6f);
    }
}

// Strongest unwanted component (image or alias, in dB relative to the tone)
// when one stage carries a tone from one rate to the other.
double worstSpuriousDb (double fromRate, double toRate, double tone)
{
    // One resampling stage on its own, not a full converter.
    PolyphaseResampler stage (fromRate, toRate, blockSize);
    // Half a second of input at the source rate.
    const auto inLength = static_cast<std::size_t> (fromRate / 2);
    const auto input = runner_test::sine (inLength, tone, fromRate, 1.0f);
    const float* in[1] = { input.data() };
    // Room for half a second at the target rate, plus 16 samples to spare.
    std::vector<float> output (static_cast<std::size_t> (toRate / 2) + 16);
    float* out[1] = { output.data() };

    // Everything written so far is read back before the next write, so made counts the target-rate
    // samples produced.
    std::size_t made = 0;
    for (std::size_t done = 0; done < inLength; done += blockSize)
    {
        const float* piece[1] = { in[0] + done };
        stage.write (piece, std::min<std::size_t> (blockSize, inLength - done));
        float* dest[1] = { out[0] + made };
        made += stage.read (dest, output.size() - made);
    }

    // 2048 samples are skipped at the start and the end of the measured span, which leaves out the
    // filter's start and finish.
    const std::size_t first = 2048, count = made - 4096;
    // A tone at or above the target Nyquist cannot appear in the output. The reference is then 1,
    // the input amplitude: at 48000 → 44100, a 23000 Hz tone has nothing to measure.
    const double wanted = tone < toRate / 2 ? std::abs (toneAt (output, first, count, tone, toRate)) : 1.0;

    // Folds a frequency into 0 to toRate / 2. For example 23000 Hz at 44100 folds to 44100 − 23000
    // = 21100.
    auto fold = [toRate] (double f)
    {
        f = std::fmod (f, toRate);
        return f > toRate / 2 ? toRate - f : f;
    };

    // Starts just above zero, so a perfectly clean output still gives a finite dB value.
    double worst = 1e-12;
    // Checks the images and aliases at k × fromRate ± tone for k up to 6, each folded into the
    // output band.
    for (int k = 0; k <= 6; ++k)
        for (double f : { k * fromRate - tone, k * fromRate + tone })
        {
            const double at = fold (std::abs (f));
            // Skips components within 50 Hz of the tone, of 0 Hz or of the target Nyquist. At
            // these points the measurement would pick up the wanted tone or edge effects.
            if (std::abs (at - tone) < 50.0 || at < 50.0 || toRate / 2 - at < 50.0)
                continue;
            worst = std::max (worst, std::abs (toneAt (output, first, count, at, toRate)));
        }
    return toDecibels (worst / wanted);
}

// Images left when raising the rate must be at least 20 dB below the tone. Aliases from content
// above the target Nyquist must be at least 90 dB below.
TEST (SampleRateConverterProcessing, ImagesAndAliasesNearHostNyquistAreAttenuated)
{
    struct Case
    {
        double fromRate, toRate, tone, limitDb;
        const char* what;
    };
    // Tones close to the lower of the two Nyquist frequencies, and content the
    // model makes above the host Nyquist, which must not fold back.
    const Case cases[] = {
        { 44100, 48000, 20000, -20.0, "host 44.1k tone into the 48k model: images" },
        { 44100, 96000, 20000, -20.0, "host 44.1k tone into the 96k model: images" },
        { 48000, 44100, 20000, -90.0, "48k model tone back to 44.1k: aliases" },
        { 48000, 44100, 23000, -90.0, "48k model content above 22.05k back to 44.1k: aliases" },
        { 96000, 44100, 30000, -90.0, "96k model content above 22.05k back to 44.1k: aliases" },
        { 96000, 48000, 30000, -90.0, "96k model content above 24k back to 48k: aliases" },
        { 88200, 48000, 30000, -90.0, "host 88.2k content above 24k into the 48k model: aliases" },
        { 192000, 48000, 30000, -90.0, "host 192k content above 24k into the 48k model: aliases" },
        { 48000, 88200, 22000, -20.0, "48k model tone up to 88.2k: images" },
        { 48000, 192000, 22000, -20.0, "48k model tone up to 192k: images" },
    };

    for (const auto& c : cases)
    {
        const double db = worstSpuriousDb (c.fromRate, c.toRate, c.tone);
        std::printf ("[ figures  ] %-58s %7.1f dB\n", c.what, db);
        EXPECT_LE (db, c.limitDb) << c.what;
    }
}

// A block one sample longer than the maximum makes the converter fail. The model is not called,
// the output is silent, and the failure lasts until the next prepare.
TEST (SampleRateConverterProcessing, OverlongBlockFailsWithSilenceUntilPreparedAgain)
{
    SampleRateConverter converter (48000.0);
    converter.prepare (44100.0, blockSize);

    // Filled with 7, so the check below shows the converter wrote zeros rather than leaving the
    // output alone.
    std::vector<float> in (blockSize + 1, 1.0f), out (blockSize + 1, 7.0f);
    float* inputs[1] = { in.data() };
    float* outputs[1] = { out.data() };
    int modelCalls = 0;
    const SampleRateConverter::ModelCallback counting = [&modelCalls] (float** i, float** o, int n)
    {
        ++modelCalls;
        identityModel (i, o, n);
    };

    // 513 samples against a maximum of 512.
    converter.process (inputs, outputs, blockSize + 1, counting);
    EXPECT_TRUE (converter.hasFailed());
    // The model must not run on a block that is refused.
    EXPECT_EQ (modelCalls, 0);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);

    // Once failed, even a valid block still reports failure.
    converter.process (inputs, outputs, blockSize, counting);
    EXPECT_TRUE (converter.hasFailed()) << "failure stays until the next prepare";

    // prepare clears the failure state.
    converter.prepare (44100.0, blockSize);
    EXPECT_FALSE (converter.hasFailed());

    // A zero-length block does nothing at all.
    converter.process (inputs, outputs, 0, counting);
    EXPECT_FALSE (converter.hasFailed());
}

TEST (SampleRateConverterProcessing, ModelIsCalledWithinItsBlockAtTheModelRate)
{
    for (const auto& c : latencyTable)
    {
        SCOPED_TRACE (describe (c));
        SampleRateConverter converter (c.modelRate);
        converter.prepare (c.hostRate, blockSize);

        long modelSamples = 0;
        int largest = 0;
        const SampleRateConverter::ModelCallback counting = [&] (float** i, float** o, int n)
        {
            modelSamples += n;
            largest = std::max (largest, n);
            identityModel (i, o, n);
        };

        // One second of silence, handed over in blocks of 512, 100 and 1.
        const std::vector<float> silence (static_cast<std::size_t> (c.hostRate), 0.0f);
        runThrough (converter, silence, { blockSize, 100, 1 }, counting);
        // No model call may be longer than the model block that prepare computed.
        EXPECT_LE (largest, converter.getModelBlock());
        // One second of host audio is one second of model audio, give or take the filter.
        EXPECT_NEAR (static_cast<double> (modelSamples), c.modelRate, 2.0 * c.modelRate / c.hostRate * converter.getLatency() + 2);
    }
}
} // namespace
