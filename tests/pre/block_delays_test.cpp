#include "velmor/common/linear_block_delay.h"
#include "velmor/common/thiran_block_delay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
struct DelayCase
{
    int maximum;
    float delay;
    int maximumCut; // the caller's blocks are 1..maximumCut samples long
};

// The delays and the caller's cuts every block delay is compared on: whole
// and fractional delays (fractions either side of the Thiran line's 0.618
// split), none, the maximum, blocks longer than the line and than the linear
// line's internal chunk, single samples; a delay changed while playing. The
// three-sample lines hold the short delays of the mix bus's oversampler
// compensation (1.5 samples there) and the Thiran split's edges.
const DelayCase delayCases[] {
    { 2048, 0.0f, 512 },  { 2048, 37.0f, 512 }, { 2048, 37.25f, 300 }, { 2048, 2048.0f, 700 },
    { 512, 5.5f, 1 },     { 512, 511.75f, 2000 }, { 3, 1.0f, 9 },       { 2048, 1234.0f, 257 },
    { 8, 1.3f, 64 },      { 8, 0.7f, 33 },        { 3, 0.618f, 5 },     { 3, 1.5f, 512 },
    { 3, 1.617f, 17 },    { 3, 1.618f, 130 },     { 3, 2.3f, 1 },
};

// Bit for bit the samples of JUCE's delay line of the same interpolation
// pushed and popped a sample at a time.
template <typename BlockDelay, typename Interpolation>
void expectJuceDelayLineSamplesBitForBit()
{
    for (const auto& c : delayCases)
    {
        SCOPED_TRACE (testing::Message() << "maximum " << c.maximum << ", delay " << c.delay << ", blocks up to " << c.maximumCut);
        const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };

        juce::dsp::DelayLine<float, Interpolation> reference (c.maximum);
        reference.prepare (spec);
        reference.setDelay (c.delay);

        BlockDelay delay (c.maximum);
        delay.prepare (spec);
        delay.setDelay (c.delay);
        ASSERT_EQ (delay.getDelay(), reference.getDelay());

        std::mt19937 random (17);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_int_distribution<int> cut (1, c.maximumCut);

        for (int played = 0, blocks = 0; played < 12000; ++blocks)
        {
            if (blocks == 20)
            {
                const float changed = c.delay * 0.5f + 0.3f;
                reference.setDelay (std::min (changed, static_cast<float> (c.maximum)));
                delay.setDelay (std::min (changed, static_cast<float> (c.maximum)));
            }

            const int n = cut (random);
            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float> block (static_cast<size_t> (n));
                for (auto& s : block)
                    s = sample (random);

                std::vector<float> expected (block);
                for (auto& s : expected)
                {
                    reference.pushSample (ch, s);
                    s = reference.popSample (ch);
                }

                delay.process (ch, block.data(), n);
                ASSERT_EQ (block, expected) << "block " << blocks << ", channel " << ch;
            }
            played += n;
        }

        delay.reset();
        reference.reset();
        std::vector<float> block (100, 0.5f), expected (block);
        for (auto& s : expected)
        {
            reference.pushSample (0, s);
            s = reference.popSample (0);
        }
        delay.process (0, block.data(), 100);
        EXPECT_EQ (block, expected) << "after reset";
    }
}

TEST (LinearBlockDelay, GivesJuceLinearDelayLineSamplesBitForBit)
{
    expectJuceDelayLineSamplesBitForBit<velmor::LinearBlockDelay, juce::dsp::DelayLineInterpolationTypes::Linear>();
}

TEST (ThiranBlockDelay, GivesJuceThiranDelayLineSamplesBitForBit)
{
    expectJuceDelayLineSamplesBitForBit<velmor::ThiranBlockDelay, juce::dsp::DelayLineInterpolationTypes::Thiran>();
}

// Both channels at once are each channel alone, for every delay case.
TEST (ThiranBlockDelay, PairGivesTheSamplesOfEachChannelAlone)
{
    for (const auto& c : delayCases)
    {
        SCOPED_TRACE (testing::Message() << "maximum " << c.maximum << ", delay " << c.delay);
        velmor::ThiranBlockDelay pair (c.maximum), single (c.maximum);
        for (auto* delay : { &pair, &single })
        {
            delay->prepare ({ 48000.0, 512, 2 });
            delay->setDelay (c.delay);
        }

        std::mt19937 random (23);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_int_distribution<int> cut (1, c.maximumCut);
        for (int played = 0; played < 6000;)
        {
            const int n = cut (random);
            std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = sample (random);
                right[i] = sample (random);
            }
            auto expectedLeft = left, expectedRight = right;
            single.process (0, expectedLeft.data(), n);
            single.process (1, expectedRight.data(), n);
            pair.processPair (left.data(), right.data(), n);
            ASSERT_EQ (left, expectedLeft);
            ASSERT_EQ (right, expectedRight);
            played += n;
        }
    }
}
} // namespace
