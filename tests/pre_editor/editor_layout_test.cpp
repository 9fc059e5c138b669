// Layout at the three sizes and what the editor draws there.

#include "editor_test_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace velmor::testing
{
namespace
{
namespace d = velmor::design;

// An empty subclass that exists only to parameterise these tests with the interface size.
class EditorSizeTest : public EditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (EditorSizeTest, ControlsLieInsideTheWindowAndApart)
{
    editor = openEditor();
    editor->setInterfaceSize (GetParam(), false);
    const auto window = editor->getLocalBounds();
    // windowWidths is indexed by size, so the window must take exactly that size's width.
    EXPECT_EQ (window.getWidth(), d::windowWidths[(size_t) GetParam()]);

    // The controls the design keeps apart on the main page.
    juce::Array<juce::Component*> apart { &knob (0), &knob (1), &button ("LOW CUT"), &button ("GAIN MATCH"),
                                          &button ("HEADER ALIVE"), &presetMenu(), &button ("HEADER DOD UDUV"),
                                          &button ("HEADER OPTIONS"), &button ("HEADER HELP"), &consoleStatus() };
    for (int i = 0; i < velmor::numCircuits; ++i)
        apart.add (&circuitKey (i));
    for (int k = 0; k < 3; ++k)
        apart.add (&slopeKey (k));

    // Checks every visible direct child of the editor, not only the listed ones, so the header and
    // the page parts count as well.
    for (auto* c : editor->getChildren())
        if (c->isVisible())
        {
            EXPECT_TRUE (window.contains (c->getBounds())) << c->getName() << " " << c->getBounds().toString();
        }

    // The three slope keys touch each other by design, nothing else.
    auto isSlope = [&] (juce::Component* c) { return c->getName() == "SLOPE"; };
    // Each unordered pair is checked once, since j starts after i.
    for (int i = 0; i < apart.size(); ++i)
        for (int j = i + 1; j < apart.size(); ++j)
            if (! (isSlope (apart[i]) && isSlope (apart[j])))
            {
                EXPECT_FALSE (apart[i]->getBounds().intersects (apart[j]->getBounds()))
                << apart[i]->getName() << " / " << apart[j]->getName();
            }

    // GAIN MATCH shares LOW CUT's vertical centre at every size.
    EXPECT_EQ (button ("GAIN MATCH").getBounds().getCentreY(), button ("LOW CUT").getBounds().getCentreY());
}

// The read-outs of LOW CUT FREQUENCY and MIX sit above their caps, clear of
// them wherever the cap stands, and below the groove over the bottom row.
TEST_P (EditorSizeTest, LinearSliderReadOutsClearTheirCaps)
{
    editor = openEditor();
    editor->setInterfaceSize (GetParam(), false);
    const float s = (float) editor->getWidth() / d::designWidth;
    // The caps are pictures of 216 x 246 pixels drawn capWidth wide.
    const float capTop = (d::pre::trackY + d::pre::trackHeight / 2.0f - d::pre::capWidth * 246.0f / 216.0f / 2.0f) * s;

    for (auto* slider : { (juce::Slider*) &lowCutSlider(), (juce::Slider*) &mixSlider() })
    {
        juce::Label* box = nullptr;
        for (auto* child : slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        // The label's bounds are relative to the slider, so adding the slider's position puts them
        // in editor coordinates, where capTop and the lower limit are measured.
        const auto bounds = box->getBounds() + slider->getPosition();
        EXPECT_LE ((float) bounds.getBottom(), capTop) << slider->getName();
        // 404 is the top edge of both sliders in design units, where both sit at y 404 at size 0.
        EXPECT_GE ((float) bounds.getY(), 404.0f * s) << slider->getName();
        EXPECT_TRUE (slider->getBounds().contains (bounds)) << slider->getName();
    }
}

TEST_P (EditorSizeTest, SnapshotsShowArtworkMetersAndTheCircuitName)
{
    // The input peak is stored before the editor opens, so the first tick already shows a
    // full-scale input.
    velmor::AudioPathAccess::gainMatch (*processor).inputPeak.store (1.0f);
    editor = openEditor();
    editor->setInterfaceSize (GetParam(), false);
    tick();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const float s = (float) editor->getWidth() / d::designWidth;
    auto at = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (x * s), juce::roundToInt (y * s)); };

    // Not blank: the surface artwork covers the window.
    int dark = 0, samples = 0;
    // A coarse grid, every 41 pixels across and 37 down, is sampled. Fewer than a quarter of the
    // samples may be near black.
    for (int y = 5; y < image.getHeight(); y += 37)
        for (int x = 5; x < image.getWidth(); x += 41, ++samples)
            dark += image.getPixelAt (x, y).getBrightness() < 0.02f ? 1 : 0;
    EXPECT_LT (dark, samples / 4);

    // A full-scale input lights the top LED of the input meter, red.
    const auto red = at (d::pre::inputMeter.x + 20, d::pre::inputMeter.y + 18.5f);
    EXPECT_GT (red.getFloatRed(), red.getFloatGreen() + 0.1f) << red.toString();
    EXPECT_GT (red.getFloatRed(), red.getFloatBlue() + 0.1f) << red.toString();

    // The circuit display shows its name: lit turquoise dots in its middle.
    int lit = 0;
    const auto area = d::pre::circuitDescriptor;
    // A step of 1 / s design units is one pixel at this size, so every pixel of the band is
    // sampled.
    for (float x = area.x + 150; x < area.x + 330; x += 1.0f / s)
        for (float y = area.y + 16; y < area.y + 38; y += 1.0f / s)
        {
            const auto c = at (x, y);
            // A pixel counts as lit turquoise when its green and blue are both above 0.6 and its
            // red is below that.
            lit += (c.getFloatGreen() > 0.6f && c.getFloatBlue() > 0.6f && c.getFloatRed() < 0.6f) ? 1 : 0;
        }
    EXPECT_GT (lit, 20);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorSizeTest, ::testing::Values (0, 1, 2));

TEST_F (EditorTest, EveryColourSetRecoloursTheMetalOnceAndRepaints)
{
    editor = openEditor();
    editor->setInterfaceSize (0, false);

    std::vector<juce::Colour> metal;
    for (int c = 0; c < velmor::numColourSets; ++c)
    {
        // The pixel is sampled at size 0, so (40, 300) is also its design position. Every set is
        // compared with set 0, and each must differ from it.
        editor->setColourSet (c, false);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (editor->getColourSet(), c);
        // A plain stretch of panel metal beside the LOW CUT well.
        metal.push_back (image.getPixelAt (40, 300));
    }
    for (int c = 1; c < velmor::numColourSets; ++c)
        EXPECT_NE (metal[(size_t) c].getARGB(), metal[0].getARGB()) << velmor::colourSetNames[(size_t) c];
}

TEST_F (EditorTest, TwoOpenEditorsKeepEachOthersSettings)
{
    // The shared helper gets a way of opening fresh editors on the same processor.
    expectTwoOpenEditorsKeepEachOthersSettings ([this] { return openEditor(); });
}

TEST_F (EditorTest, TheBackgroundIsResampledOncePerSizeNotPerFrame)
{
    editor = openEditor();
    for (int size = 0; size < 3; ++size)
    {
        editor->setInterfaceSize (size, false);
        // The count is read after the size change, yet it must rise by one across the five paints.
        // So the backdrop is built at the first paint after a size change, and the later frames
        // reuse it.
        const int before = editor->getBackdropBuildCount();
        juce::Image target (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        for (int frame = 0; frame < 5; ++frame)
        {
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        }
        EXPECT_EQ (editor->getBackdropBuildCount(), before + 1) << size;
    }
}

TEST_F (EditorTest, AFailedCircuitKeyIsDrawnDimmed)
{
    editor = openEditor();
    editor->setInterfaceSize (0, false);
    // The mean brightness over circuit key 1's own bounds, averaged across all its pixels.
    auto brightness = [&] {
        const auto image = editor->createComponentSnapshot (circuitKey (1).getBounds(), true, 1.0f);
        double sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / (image.getWidth() * image.getHeight());
    };

    const double working = brightness();
    circuitProblem = [] (velmor::Circuit circuit) {
        return circuit == velmor::circuitOfChoice (1) ? juce::String ("TR: failed") : juce::String();
    };
    // After the tick reads the hook, the failing key must be drawn at less than 80 % of its
    // working brightness.
    tick();
    EXPECT_LT (brightness(), working * 0.8);
}
} // namespace
} // namespace velmor::testing
