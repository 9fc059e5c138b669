// The four-lane oversampler computes what juce::dsp::Oversampling computes
// (polyphase IIR half-band stages, maximum quality, integer latency): the
// same up-sampled samples, the same round trip, the same latency.

#include "velmor/pre/oversampler_phase_fir.h"
#include "velmor/pre/stereo_half_band_oversampler.h"

#include <gtest/gtest.h>

#include <random>

using velmor::pre::StereoHalfBandOversampler;

// Reference outputs come from the oversampler built by makeColourOversampler, which the test
// compares with StereoHalfBandOversampler for every order and for mono and stereo.
TEST (StereoHalfBandOversampler, EqualsJuceOversamplingWithinFloatRounding)
{
    constexpr int maximumBlock = 256;
    // Every length is at most maximumBlock; twelve rounds go through the list twice, so state
    // carries across differing block lengths.
    const int blocks[] { 256, 1, 100, 256, 37, 200 };

    for (int order = 1; order <= 3; ++order)
        for (int channels = 1; channels <= 2; ++channels)
        {
            auto juceOversampler = velmor::pre::makeColourOversampler (channels, order);
            juceOversampler->initProcessing (maximumBlock);
            StereoHalfBandOversampler ours;
            ours.prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlock), static_cast<juce::uint32> (channels) }, order);
            // Latencies are compared for exact equality, not within a tolerance.
            EXPECT_EQ (ours.getLatencyInSamples(), juceOversampler->getLatencyInSamples()) << order;
            EXPECT_EQ (ours.getOversamplingFactor(), juceOversampler->getOversamplingFactor());

            // Each order and channel count gets its own reproducible noise, for example seed 22
            // for order 2 in stereo.
            std::mt19937 rng (static_cast<unsigned> (order * 10 + channels));
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            float largestUp = 0.0f, largestOut = 0.0f;

            for (int round = 0; round < 12; ++round)
            {
                const int n = blocks[round % 6];
                juce::AudioBuffer<float> a (channels, n), b (channels, n);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, round == 7 ? 0.0f : uniform (rng) * (c == 0 ? 1.0f : 0.3f));
                b.makeCopyOf (a);

                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                // processSamplesUp returns a view of n times the oversampling factor samples; the
                // sizes are asserted equal before any sample is indexed.
                auto upA = juceOversampler->processSamplesUp (blockA);
                auto upB = ours.processSamplesUp (blockB);
                ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
                for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    {
                        // The up-sampled difference is measured before bending, so it covers only
                        // the up-sampling.
                        largestUp = std::max (largestUp, std::abs (upA.getSample ((int) c, (int) i) - upB.getSample ((int) c, (int) i)));
                        // Something nonlinear in between, as the kernels do.
                        const float y = std::tanh (2.0f * upA.getSample ((int) c, (int) i));
                        // Both oversamplers get the same bent value, taken from the reference, so
                        // their down-sampling stages see identical input every round and can drift
                        // apart only through their own rounding.
                        upA.setSample ((int) c, (int) i, y);
                        upB.setSample ((int) c, (int) i, y);
                    }

                // processSamplesDown writes into the original blocks, so a and b then hold the
                // outputs at the base rate.
                juceOversampler->processSamplesDown (blockA);
                ours.processSamplesDown (blockB);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        largestOut = std::max (largestOut, std::abs (a.getSample (c, i) - b.getSample (c, i)));
            }

            // The 1e-6 limit is absolute, against input whose amplitude is at most 1.
            EXPECT_LE (largestUp, 1.0e-6f) << "order " << order << ", channels " << channels;
            EXPECT_LE (largestOut, 1.0e-6f) << "order " << order << ", channels " << channels;
        }
}

// The stereo oversampler runs both channels side by side (and the x8
// down-sampling's three stages at once); each channel must come out exactly
// as a mono oversampler alone computes it, block after block, whatever the
// block lengths.
TEST (StereoHalfBandOversampler, StereoEqualsEachChannelAloneBitForBit)
{
    constexpr int maximumBlock = 256;
    // 255 is an odd length one short of maximumBlock, unlike the lengths of the first test.
    const int blocks[] { 256, 1, 100, 37, 200, 255 };

    for (int order = 1; order <= 3; ++order)
    {
        StereoHalfBandOversampler stereo, left, right;
        stereo.prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlock), 2 }, order);
        // Each mono oversampler sees only one channel, so it gives the reference that channel must
        // match inside the stereo run.
        for (auto* mono : { &left, &right })
            mono->prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlock), 1 }, order);

        std::mt19937 rng (static_cast<unsigned> (order));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (int round = 0; round < 12; ++round)
        {
            const int n = blocks[round % 6];
            juce::AudioBuffer<float> both (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    both.setSample (c, i, uniform (rng) * (c == 0 ? 1.0f : 1.0e-3f));
            juce::AudioBuffer<float> alone[2] { juce::AudioBuffer<float> (1, n), juce::AudioBuffer<float> (1, n) };
            for (int c = 0; c < 2; ++c)
                alone[c].copyFrom (0, 0, both, c, 0, n);

            // Something nonlinear in between, as the kernels do.
            const auto bend = [] (juce::dsp::AudioBlock<float> up)
            {
                for (size_t c = 0; c < up.getNumChannels(); ++c)
                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                        up.setSample ((int) c, (int) i, std::tanh (2.0f * up.getSample ((int) c, (int) i)));
            };
            juce::dsp::AudioBlock<float> stereoBlock (both), leftBlock (alone[0]), rightBlock (alone[1]);
            bend (stereo.processSamplesUp (stereoBlock));
            bend (left.processSamplesUp (leftBlock));
            bend (right.processSamplesUp (rightBlock));
            stereo.processSamplesDown (stereoBlock);
            left.processSamplesDown (leftBlock);
            right.processSamplesDown (rightBlock);

            // Exact equality: the stereo lanes must repeat the mono arithmetic bit for bit, not
            // just within rounding.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (both.getSample (c, i), alone[c].getSample (0, i)) << "order " << order << ", round " << round << ", channel " << c
                                                                                << ", sample " << i;
        }
    }
}

// The stereo x8 cascade runs as a wavefront that fills at the start of every
// block and drains at its end, built for SSE2 and for AVX2: each build, at
// every block length up to past the longest fill as well as long ones, must
// give what each channel alone (stage by stage) gives, bit for bit.
TEST (StereoHalfBandOversampler, EveryX8BuildEqualsEachChannelAloneAtEveryBlockLength)
{
    // Order 3 is the x8 cascade, and blocks of at most 64 keep the lengths short.
    constexpr int maximumBlock = 64;
    constexpr int order = 3;

    for (const bool baseline : { true, false })
    {
        StereoHalfBandOversampler stereo, left, right;
        stereo.prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlock), 2 }, order);
        // The choice of cascade is made after prepare; the mono references are never switched and
        // run whatever prepare chose for them.
        stereo.useBaselineCascade (baseline);
        // In the AVX2 pass, if the AVX2 cascade is not in use the pass is skipped, so only the
        // baseline is checked on that processor.
        if (! baseline && ! stereo.isUsingAvx2Cascade())
            continue; // this processor runs the baseline only
        for (auto* mono : { &left, &right })
            mono->prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlock), 1 }, order);

        std::mt19937 rng (baseline ? 11u : 12u);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (int round = 0; round < 3; ++round)
            for (int n = 1; n <= maximumBlock; n += (n < 12 ? 1 : 13))
            {
                juce::AudioBuffer<float> both (2, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        both.setSample (c, i, uniform (rng) * (c == 0 ? 1.0f : 0.25f));
                juce::AudioBuffer<float> alone[2] { juce::AudioBuffer<float> (1, n), juce::AudioBuffer<float> (1, n) };
                for (int c = 0; c < 2; ++c)
                    alone[c].copyFrom (0, 0, both, c, 0, n);

                juce::dsp::AudioBlock<float> stereoBlock (both), leftBlock (alone[0]), rightBlock (alone[1]);
                // The up-sampled stereo channels are compared with the mono ones before any
                // bending, which checks the up-sampling on its own.
                const auto stereoUp = stereo.processSamplesUp (stereoBlock);
                const juce::dsp::AudioBlock<float> monoUp[2] { left.processSamplesUp (leftBlock), right.processSamplesUp (rightBlock) };
                for (int c = 0; c < 2; ++c)
                    for (size_t i = 0; i < stereoUp.getNumSamples(); ++i)
                        ASSERT_EQ (stereoUp.getSample (c, (int) i), monoUp[c].getSample (0, (int) i))
                            << (baseline ? "baseline" : "AVX2") << ", block " << n << ", up-sampled channel " << c << ", sample " << i;

                // The down-sampling from the same, bent, samples.
                for (int c = 0; c < 2; ++c)
                    for (size_t i = 0; i < stereoUp.getNumSamples(); ++i)
                    {
                        const float y = std::tanh (2.0f * stereoUp.getSample (c, (int) i));
                        // The same bent value goes into the stereo lanes and the mono buffers, so
                        // the down-sampling check starts from identical input.
                        stereoUp.setSample (c, (int) i, y);
                        monoUp[c].setSample (0, (int) i, y);
                    }
                stereo.processSamplesDown (stereoBlock);
                left.processSamplesDown (leftBlock);
                right.processSamplesDown (rightBlock);
                // Both buffers now hold the down-sampled output, because processSamplesDown writes
                // back into the blocks given to processSamplesUp.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (both.getSample (c, i), alone[c].getSample (0, i))
                            << (baseline ? "baseline" : "AVX2") << ", block " << n << ", channel " << c << ", sample " << i;
            }
    }
}
