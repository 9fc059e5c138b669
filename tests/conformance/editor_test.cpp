// A plug-in window as hosts show it: the editor opened on the desktop and
// closed again, many times over, while the instance plays on its audio
// thread. A module whose createEditor still returns none is skipped until
// it has one.
#include "conformance/conformance_fixture.h"

namespace velmor::conformance
{
namespace
{
using EditorTest = ConformanceTest;

TEST_P (EditorTest, TheEditorOpensAndClosesTwentyTimesWhileTheInstancePlays)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto instance = createInstance (rate, block);
    ASSERT_NE (instance, nullptr);
    {
        std::unique_ptr<juce::AudioProcessorEditor> probe (instance->createEditorIfNeeded());
        if (probe == nullptr)
        {
            ASSERT_FALSE (module().editorRequired) << "no editor";
            GTEST_SKIP() << module().label << " has no editor yet";
        }
    }
    ASSERT_TRUE (prepare (*instance, rate, block));

    BackgroundPlayer playing (*instance, rate, block);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        // The window is up and the plug-in's timers and painting have run
        // beside the audio thread for a few blocks.
        EXPECT_TRUE (dispatchMessagesUntil ([&] { return editor->isShowing(); }));
        EXPECT_TRUE (playing.waitForBlocks (2));
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    EXPECT_EQ (playing.nonFiniteSamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (Conformance, EditorTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
