// A plug-in window as hosts show it: the editor opened on the desktop and
// closed again, many times over, while the instance plays on its audio
// thread, and each time the window shows the editor's artwork as painted
// (read back from the display). A module whose createEditor still returns
// none is skipped until it has one.
#include "conformance/conformance_fixture.h"
#include "plugin_host/window_capture.h"

#include <algorithm>
#include <cstdlib>

namespace velmor::conformance
{
namespace
{
using EditorTest = ConformanceTest;

// The surface the module's editor paints first, as the artwork generator drew
// it (at twice the size of the editor it belongs to).
juce::Image surfaceArtwork (const ModuleCase& module, int editorWidth)
{
    const auto folder = juce::File (VELMOR_ARTWORK_IMAGES).getChildFile (juce::String (module.name) == "VELMOR BUS" ? "bus" : "pre");
    for (const char* size : { "compact", "large", "studio" })
    {
        auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (juce::String ("surface") + size + ".png"));
        if (image.isValid() && image.getWidth() == 2 * editorWidth)
            return image;
    }
    return {};
}

// The share of the window (on a grid of points) that shows the artwork's own
// colour at its place; a blank, black or garbled window shows next to none.
double shareShowingArtwork (const juce::Image& window, const juce::Image& artwork)
{
    if (! window.isValid() || ! artwork.isValid())
        return 0.0;
    int points = 0, matching = 0;
    for (int y = 2; y < window.getHeight() && 2 * y < artwork.getHeight(); y += 7)
        for (int x = 2; x < window.getWidth() && 2 * x < artwork.getWidth(); x += 7, ++points)
        {
            const auto shown = window.getPixelAt (x, y);
            const auto drawn = artwork.getPixelAt (2 * x, 2 * y);
            const int difference = std::max ({ std::abs (shown.getRed() - drawn.getRed()), std::abs (shown.getGreen() - drawn.getGreen()),
                                               std::abs (shown.getBlue() - drawn.getBlue()) });
            matching += difference <= 24 ? 1 : 0;
        }
    return points > 0 ? (double) matching / points : 0.0;
}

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
    juce::Image artwork;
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
        // Painted: most of the window shows the surface artwork's colours
        // where the artwork has them (knobs, meters and text cover the rest).
        if (! artwork.isValid() || artwork.getWidth() != 2 * editor->getWidth())
            artwork = surfaceArtwork (module(), editor->getWidth());
        ASSERT_TRUE (artwork.isValid()) << "no surface artwork for an editor " << editor->getWidth() << " wide";
        double share = 0.0;
        dispatchMessagesUntil ([&] { return (share = shareShowingArtwork (testing::captureWindow (*editor), artwork)) >= 0.5; });
        EXPECT_GE (share, 0.5) << "the window shows little of the artwork";
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    EXPECT_EQ (playing.nonFiniteSamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (Conformance, EditorTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
