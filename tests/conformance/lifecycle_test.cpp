// Instances come and go while others play, as when a user builds a session:
// nothing crashes, the player keeps playing, and when the last instance is
// gone nothing of the console link is left in shared memory.
#include "conformance/conformance_fixture.h"

namespace velmor::conformance
{
namespace
{
using LifecycleTest = ConformanceTest;

TEST_P (LifecycleTest, FiftyInstancesComeAndGoWhileAnotherPlaysAndLeaveNoSharedMemory)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    {
        auto player = createInstance (rate, block);
        ASSERT_NE (player, nullptr);
        ASSERT_TRUE (prepare (*player, rate, block));

        auto playing = std::make_unique<BackgroundPlayer> (*player, rate, block);

        // Up to five live at a time, destroyed oldest first, every tenth
        // prepared and played for a block before it goes; each creation
        // waits for the player's next block, so the two really interleave.
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> live;
        for (int i = 0; i < 50; ++i)
        {
            live.push_back (createInstance (rate, block));
            ASSERT_NE (live.back(), nullptr) << i;
            if (i % 10 == 9)
            {
                ASSERT_TRUE (prepare (*live.back(), rate, block));
                juce::AudioBuffer<float> buffer (2, block);
                buffer.clear();
                juce::MidiBuffer midi;
                live.back()->processBlock (buffer, midi);
            }
            if (live.size() > 5)
                live.erase (live.begin());
            // The look for leftovers below looks where the link really is.
            if (i == 0)
            {
                EXPECT_FALSE (testing::sharedMemoryLeft().empty()) << "no console link of live instances found";
            }
            EXPECT_TRUE (playing->waitForBlocks (1)) << i;
        }
        live.clear();

        EXPECT_EQ (playing->nonFiniteSamples(), 0);
        playing.reset();
        player->releaseResources();
    }

    const auto left = testing::sharedMemoryLeft();
    EXPECT_TRUE (left.empty()) << left.size() << " files, the first " << left.front();
}

INSTANTIATE_TEST_SUITE_P (Conformance, LifecycleTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
