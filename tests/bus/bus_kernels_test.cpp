/*
 * Checks that the baseline and AVX2 builds of the mix bus kernels write the same bits, that the
 * pair-sum kernel equals a plain ordered sum, and that run-time dispatch picks AVX2 exactly when
 * the processor reports AVX2 and FMA. Each run function builds its inputs from seeded noise, so
 * calling it once per build gives both builds identical inputs. Each run function returns every
 * array its kernel wrote, and the first test compares these arrays element by element at the bit
 * level. The AVX2 build is called only after the processor check passes.
 */
#include "velmor/bus/bus_kernels.h"
#include "velmor/bus/character_shaper.h"

#include "bus_test_signals.h"
#include "support/processor_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The mix bus's kernels are built once per instruction set and chosen at run
// time; a render must not depend on which build ran, so the builds must agree
// to the bit, and the oversampler's grouped sums must be the plain sums.
namespace
{
using namespace velmor::bus;
using velmor::bus::test::Noise;

// Seeded, so the same seed yields the same values on every call; this is what lets each run
// function give both builds identical inputs.
std::vector<float> noise (size_t length, unsigned seed)
{
    Noise n (seed);
    std::vector<float> v (length);
    for (auto& x : v)
        x = n.uniform();
    return v;
}

// Compares bit patterns rather than values, so a NaN matches the same NaN while -0 and +0 count as
// different; b must be at least as long as a.
int differingBits (const std::vector<float>& a, const std::vector<float>& b)
{
    int different = 0;
    for (size_t i = 0; i < a.size(); ++i)
        different += std::memcmp (&a[i], &b[i], sizeof (float)) != 0;
    return different;
}

// Runs one kernel of a build on fresh copies of the same inputs and returns
// every array it wrote.
using KernelRun = std::vector<std::vector<float>> (*) (const BusKernels&);

std::vector<std::vector<float>> runComplexFft (const BusKernels& k)
{
    constexpr int half = 128;
    auto re = noise (half, 1), im = noise (half, 2);
    // One table per stage, for lengths 128 down to 8, each holding length/2 factors of angle
    // -2πj/length, all concatenated: 64 + 32 + 16 + 8 + 4 = 124 cosines and 124 sines.
    std::vector<float> stageCos, stageSin;
    for (int length = half; length >= 8; length /= 2)
        for (int j = 0; j < length / 2; ++j)
        {
            stageCos.push_back (static_cast<float> (std::cos (-6.283185307179586 * j / length)));
            stageSin.push_back (static_cast<float> (std::sin (-6.283185307179586 * j / length)));
        }
    // Transforms re and im in place; both are returned for comparison.
    k.complexFft (re.data(), im.data(), half, stageCos.data(), stageSin.data());
    return { re, im };
}

std::vector<std::vector<float>> runSpectra (const BusKernels& k)
{
    constexpr int half = 128;
    // The cosine and sine tables are noise rather than real twiddles, since only agreement between
    // builds is checked here.
    const auto zr = noise (half, 3), zi = noise (half, 4), c = noise (half, 5), s = noise (half, 6);
    std::vector<float> real (half + 1), imaginary (half + 1), backRe (half), backIm (half);
    k.realSpectrum (zr.data(), zi.data(), half, c.data(), s.data(), real.data(), imaginary.data());
    // Takes the first kernel's output as input, so a difference in the first step also shows in
    // the second.
    k.halfSpectrum (real.data(), imaginary.data(), half, c.data(), s.data(), backRe.data(), backIm.data());
    return { real, imaginary, backRe, backIm };
}

std::vector<std::vector<float>> runSpectrumMultiplyAdd (const BusKernels& k)
{
    // Each array holds 2 * stride values; 129 bins leaves a remainder of 1 after any multiple of
    // 8.
    constexpr int bins = 129, stride = 136;
    const auto a = noise (2 * stride, 7), b = noise (2 * stride, 8);
    // The accumulator starts from noise rather than zero, so adding onto existing contents is
    // compared too.
    auto accumulator = noise (2 * stride, 9);
    k.spectrumMultiplyAdd (a.data(), b.data(), accumulator.data(), bins, stride);
    return { accumulator };
}

std::vector<std::vector<float>> runPairSums (const BusKernels& k)
{
    constexpr int span = 40, taps = 11, count = 300;
    // x is long enough for the largest index the reference sum reads, (count - 1) + span.
    const auto x = noise (count + span + 1, 10), t = noise (taps, 11);
    std::vector<float> out (count, 0.0f);
    const int done = k.pairSums (x.data(), span, t.data(), taps, count, out.data());
    // The number of outputs done is appended as a float, so builds that stop at different counts
    // also show up as differing bits.
    out.push_back (static_cast<float> (done));
    return { out };
}

// The shaper's steps on both halves of the character blend, with and
// without breathe gains.
std::vector<std::vector<float>> runShaperSteps (const BusKernels& k)
{
    // An odd length, not a multiple of any vector width.
    constexpr int n = 203;
    std::vector<std::vector<float>> written;
    const auto gains = noise (n, 12);
    for (const float character : { 0.4f, 1.6f })
        for (const bool withBreathe : { false, true })
        {
            const auto p = makeShaperParams (0.9f, 0.7f, character, 1.0);
            auto x = noise (n, 13);
            std::vector<float> breathe (gains);
            // Maps each uniform value into 0.65..1.0, e.g. -0.4 gives 0.65 + 0.14 = 0.79.
            for (auto& g : breathe)
                g = 0.65f + 0.35f * std::abs (g);
            std::vector<float> curve (n);
            const auto slewed = noise (n, 14), difference = noise (n, 15);

            k.shaperCurveArguments (x.data(), curve.data(), n, p, withBreathe ? breathe.data() : nullptr);
            // Each intermediate curve is recorded, so a mismatch points at the step that produced
            // it.
            written.push_back (curve);
            k.shaperCurveOutputs (curve.data(), n, p, withBreathe ? breathe.data() : nullptr);
            written.push_back (curve);
            k.shaperMix (x.data(), curve.data(), slewed.data(), difference.data(), n, p);
            written.push_back (x);
        }
    return written;
}

const struct
{
    const char* name;
    KernelRun run;
} kernelRuns[] { { "complex FFT", runComplexFft },
                 { "real and half spectra", runSpectra },
                 { "spectrum multiply-add", runSpectrumMultiplyAdd },
                 { "pair sums", runPairSums },
                 { "shaper steps", runShaperSteps } };

TEST (BusKernels, TheBuildsGiveTheSameBits)
{
    // Without AVX2 and FMA there is only one build here, and nothing to compare.
    if (! velmor::test::processorRunsAvx2AndFma())
        GTEST_SKIP() << "this processor runs only the baseline build";

    for (const auto& kernel : kernelRuns)
    {
        SCOPED_TRACE (kernel.name);
        const auto baseline = kernel.run (detail::busKernelsBaseline);
        const auto avx2 = kernel.run (detail::busKernelsAvx2);
        // Stops before indexing if the builds returned different numbers of arrays.
        ASSERT_EQ (baseline.size(), avx2.size());
        for (size_t i = 0; i < baseline.size(); ++i)
            EXPECT_EQ (differingBits (baseline[i], avx2[i]), 0) << "output " << i;
    }
}

// The grouped sums are the sums one by one, each from m = 0 upwards.
TEST (BusKernels, PairSumsAreThePlainSums)
{
    constexpr int span = 40, taps = 11, count = 300;
    const auto x = noise (count + span + 1, 10), t = noise (taps, 11);

    for (const auto* build : { &detail::busKernelsBaseline, &detail::busKernelsAvx2 })
    {
        // Only the baseline build is checked on processors without AVX2 and FMA.
        if (build == &detail::busKernelsAvx2 && ! velmor::test::processorRunsAvx2AndFma())
            continue;

        std::vector<float> out (count, 0.0f);
        const int done = build->pairSums (x.data(), span, t.data(), taps, count, out.data());
        // At most 31 outputs may be left undone, e.g. at least 269 of 300.
        EXPECT_GT (done, count - 32);
        for (int l = 0; l < done; ++l)
        {
            float sum = 0.0f;
            // Float addition is not associative, and ASSERT_EQ demands exact equality, so the
            // kernel must add the terms in this order, from m = 0 upwards.
            for (int m = 0; m < taps; ++m)
                sum += (x[static_cast<size_t> (l + m)] + x[static_cast<size_t> (l + span - m)]) * t[static_cast<size_t> (m)];
            ASSERT_EQ (out[static_cast<size_t> (l)], sum) << l;
        }
    }
}

// AVX2 exactly where this processor and its operating system run it.
TEST (BusKernels, RunsTheBuildThisProcessorSupports)
{
    // Passes when dispatch returns the AVX2 table exactly when the feature check is true, and the
    // baseline otherwise.
    EXPECT_EQ (&busKernels() == &detail::busKernelsAvx2, velmor::test::processorRunsAvx2AndFma());
}
} // namespace
