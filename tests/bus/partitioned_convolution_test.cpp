/*
 * Tests RealFft against a direct double-precision DFT and checks that its inverse returns the
 * input. It also tests PartitionedConvolution against direct convolution delayed by one block.
 * Audio is fed to the convolution in place, in pieces of random length, the way the stage runs it.
 * A final test checks that reset leaves the engine behaving exactly like a newly prepared one.
 * Both classes need prepare before any transform or process call.
 */
#include "velmor/bus/partitioned_convolution.h"
#include "velmor/bus/real_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using namespace velmor::bus;

// Uniform noise in [-scale, scale] from a seeded mt19937, so every run sees the same samples.
std::vector<float> noise (int length, unsigned seed, float scale = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-scale, scale);
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& s : samples)
        s = uniform (random);
    return samples;
}

// The real FFT against a direct DFT in double precision, and back.
TEST (RealFft, MatchesTheDirectTransformAndInvertsIt)
{
    // Transform sizes are 8, 16, 256 and 1024. The direct DFT below costs size² operations, which
    // limits how large a size is practical.
    for (const int order : { 3, 4, 8, 10 })
    {
        RealFft fft;
        fft.prepare (order);
        const int size = 1 << order;
        ASSERT_EQ (fft.getSize(), size);
        // A real input of N samples has N/2 + 1 independent bins, from DC through Nyquist.
        ASSERT_EQ (fft.getNumBins(), size / 2 + 1);

        const auto input = noise (size, 11u + static_cast<unsigned> (order));
        std::vector<float> re (static_cast<size_t> (fft.getNumBins())), im (re.size()), back (static_cast<size_t> (size));
        fft.forward (input.data(), re.data(), im.data());

        double worst = 0.0;
        for (int k = 0; k < fft.getNumBins(); ++k)
        {
            std::complex<double> expected;
            for (int n = 0; n < size; ++n)
                expected += static_cast<double> (input[static_cast<size_t> (n)])
                          * std::polar (1.0, -2.0 * 3.14159265358979323846 * k * n / size);
            worst = std::max (worst, std::abs (expected - std::complex<double> (re[static_cast<size_t> (k)], im[static_cast<size_t> (k)])));
        }
        // The allowed error grows with size because each bin sums size rounded float terms. For
        // order 10 the limit is about 0.01.
        EXPECT_LT (worst, 1.0e-5 * size) << "order " << order;
        // For real input, the DC and Nyquist bins have no imaginary part, so these must be exactly
        // zero.
        EXPECT_EQ (im.front(), 0.0f);
        EXPECT_EQ (im.back(), 0.0f);

        // The round trip must return each input sample within 2e-6, so the inverse must undo the
        // forward transform's scaling.
        fft.inverse (re.data(), im.data(), back.data());
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR (back[static_cast<size_t> (n)], input[static_cast<size_t> (n)], 2.0e-6) << "order " << order << ", sample " << n;
    }
}

struct ConvolutionCase
{
    int responseLength;
    int block;
    int maximumCut; // the caller's pieces are 1..maximumCut samples long
};

// Against direct convolution (double precision) delayed by one block: the
// segment edges (lengths around multiples of three blocks), a response
// shorter than a block, blocks other than the bus's, and the caller cutting
// the audio into pieces of any length, down to single samples.
TEST (PartitionedConvolution, EqualsDirectConvolutionDelayedByOneBlock)
{
    const ConvolutionCase cases[] {
        { 1, 64, 512 },    { 50, 64, 64 },    { 191, 64, 100 }, { 192, 64, 7 },
        { 193, 64, 1 },    { 2177, 64, 512 }, { 4096, 64, 333 }, { 300, 16, 40 },
        { 1000, 128, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "response " << c.responseLength << ", block " << c.block << ", cuts up to " << c.maximumCut);

        // The exponential decay keeps outputs to a few units even for the 4096-sample response, so
        // the 1e-5 limit is a fair float tolerance.
        auto response = noise (c.responseLength, 3u);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] *= std::exp (-static_cast<float> (i) / 700.0f);

        PartitionedConvolution convolution;
        convolution.prepare (response.data(), c.responseLength, c.block);
        // The convolution adds a latency of exactly one block, which is why the reference below is
        // shifted by c.block.
        ASSERT_EQ (convolution.getLatency(), c.block);

        const int length = 6000;
        const auto input = noise (length, 5u, 0.5f);
        std::vector<float> output (input); // in place, as the stage runs it

        // A separate seeded generator decides where the audio is cut, so piece lengths repeat from
        // run to run.
        std::mt19937 random (9);
        std::uniform_int_distribution<int> cut (1, c.maximumCut);
        for (int done = 0; done < length;)
        {
            // The last piece is trimmed to the samples left, so the total is exactly 6000.
            const int n = std::min (cut (random), length - done);
            // Input and output share one buffer here, so process must read each input sample
            // before writing over it.
            convolution.process (output.data() + done, output.data() + done, n);
            done += n;
        }

        double worst = 0.0;
        for (int i = 0; i < length; ++i)
        {
            double expected = 0.0;
            // Output sample i corresponds to input up to i - block. For the first block, at is
            // negative and the expected value is 0.
            const int at = i - c.block;
            for (int j = 0; j < c.responseLength && j <= at; ++j)
                expected += static_cast<double> (response[static_cast<size_t> (j)]) * input[static_cast<size_t> (at - j)];
            worst = std::max (worst, std::abs (expected - output[static_cast<size_t> (i)]));
        }
        EXPECT_LT (worst, 1.0e-5); // float rounding on outputs of a few units
    }
}

// Both engines get the same response and block size. After reset, the one that has heard audio
// must give bit-identical output, not just close output.
TEST (PartitionedConvolution, ResetForgetsEverythingHeard)
{
    const auto response = noise (700, 4u);
    PartitionedConvolution heard, fresh;
    heard.prepare (response.data(), 700, 64);
    fresh.prepare (response.data(), 700, 64);

    auto loud = noise (1000, 6u);
    // 1000 samples with a 700-sample response fill the engine's internal history, so anything
    // reset leaves behind would show up in the comparison below.
    heard.process (loud.data(), loud.data(), 1000);
    heard.reset();

    auto a = noise (2000, 8u), b = a;
    heard.process (a.data(), a.data(), 2000);
    fresh.process (b.data(), b.data(), 2000);
    EXPECT_EQ (a, b);
}
} // namespace
