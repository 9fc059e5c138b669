// Every control of both pages takes clicks where it is drawn and only there:
// a knob's or slider's bounds reach beyond its body, track and read-out, and
// no such empty corner may cover a key beside it (TEXTURE's once lay over the
// options page's CLOSE key).

#include "editor_test_fixture.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"

#include <cmath>

namespace velmor::testing
{
namespace
{
namespace d = velmor::design;

// Parameterised over the three interface sizes. SetUp opens a visible editor at the size under
// test and keeps the factor s from design coordinates to this size's pixels.
class EditorHitAreaTest : public EditorTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = openEditor();
        editor->setInterfaceSize (GetParam(), false);
        editor->setVisible (true);
        // Example: the 1408-pixel-wide size 1 gives s = 1408 / 1056 ≈ 1.333, and size 0 gives 1.
        s = (float) editor->getWidth() / d::designWidth;
    }

    // Both overloads scale a design rectangle by s. The four-number overload serves areas put
    // together from separate design constants.
    juce::Rectangle<float> design (d::Rect r) const { return r.toFloat() * s; }
    juce::Rectangle<float> design (float x, float y, float w, float h) const { return juce::Rectangle<float> (x, y, w, h) * s; }

    // The square inside a knob's round body.
    juce::Rectangle<float> knobBody (int knob) const
    {
        const auto c = d::pre::knobCentres[(size_t) knob];
        // Centre and diameter are scaled separately, and only the square inside the circle is
        // claimed, so the body's round corners are not expected to take clicks.
        return inscribedSquare ({ c.x * s, c.y * s }, d::pre::knobDiameter (knob) * s);
    }

    // The header keys, the preset menu and the logo, laid out for the editor's current width.
    std::vector<DrawnArea> headerAreas()
    {
        return headerDrawnAreas (editor->getWidth(), { &button ("HEADER ALIVE"), &presetMenu(), &button ("HEADER DOD UDUV"),
                                                       &button ("HEADER OPTIONS"), &button ("HEADER HELP") },
                                 logoKey());
    }

    float s = 1.0f;
};

TEST_P (EditorHitAreaTest, MainPage)
{
    auto areas = headerAreas();
    // Only INPUT and OUTPUT are knobs of the main page. Each contributes its body and its read-out
    // box.
    for (int k : { d::pre::input, d::pre::output })
    {
        areas.push_back ({ d::pre::knobCaptions[(size_t) k], &knob (k), knobBody (k) });
        areas.push_back ({ juce::String (d::pre::knobCaptions[(size_t) k]) + " read-out", &knob (k),
                           design (d::pre::readoutBox (k)) });
    }
    for (int i = 0; i < 8; ++i)
        areas.push_back ({ "circuit " + juce::String (i), &circuitKey (i), design (d::pre::circuitKey (i)) });
    areas.push_back ({ "LOW CUT", &button ("LOW CUT"), design (d::pre::lowCutSwitch) });
    for (size_t k = 0; k < 3; ++k)
        areas.push_back ({ juce::String ("slope ") + d::pre::slopeCaptions[k], &slopeKey (k), design (d::pre::slopeSwitches[k]) });
    // GAIN MATCH's area is taken from its own bounds rather than from a design rectangle.
    areas.push_back ({ "GAIN MATCH", &button ("GAIN MATCH"), button ("GAIN MATCH").getBounds().toFloat() });

    struct Linear
    {
        juce::Slider& slider;
        float x0, x1;
    };
    for (const auto& l : { Linear { lowCutSlider(), d::pre::lowCutTrackX0, d::pre::lowCutTrackX1 },
                           Linear { mixSlider(), d::pre::mixTrackX0, d::pre::mixTrackX1 } })
    {
        // The track runs from x0 to x1 at trackY, in design units, and is scaled afterwards.
        areas.push_back ({ l.slider.getName() + " track", &l.slider, design (l.x0, d::pre::trackY, l.x1 - l.x0, d::pre::trackHeight) });
        // The read-out is centred over the slider's bounds, at least 96 px wide.
        const float centre = l.slider.getBounds().toFloat().getCentreX() / s;
        areas.push_back ({ l.slider.getName() + " read-out", &l.slider,
                           design (centre - 28.0f, d::pre::sliderTextBoxY, 56.0f, d::pre::sliderTextBoxHeight) });
    }

    // The areas of both the header and the main page go to the helper together.
    expectClicksLandWhereDrawn (*editor, areas);
}

TEST_P (EditorHitAreaTest, OptionsPage)
{
    editor->setOptionsVisible (true);
    auto& page = *editor->getOptionsPage();
    namespace o = d::options;

    auto areas = headerAreas();
    for (int k : { d::pre::headroom, d::pre::texture })
    {
        areas.push_back ({ d::pre::knobCaptions[(size_t) k], &knob (k), knobBody (k) });
        areas.push_back ({ juce::String (d::pre::knobCaptions[(size_t) k]) + " read-out", &knob (k),
                           design (d::pre::readoutBox (k)) });
    }
    // On the options page only HEADROOM and TEXTURE are knobs, and the CLOSE key sits among the
    // page's keys.
    areas.push_back ({ "CLOSE", &page.pageKeys[velmor::PreBusOptions::closeKey], design (o::closeKey) });
    for (int k = 0; k < 3; ++k)
        areas.push_back ({ "size " + juce::String (k), &page.pageKeys[(size_t) k], design (d::pre::windowSizeKey (k)) });
    for (int j = 0; j < 6; ++j)
        areas.push_back ({ "quality " + juce::String (j), &page.qualityKeys[(size_t) j], design (d::pre::qualityKey (j)) });
    areas.push_back ({ "console", page.consoleSelector.get(), design (d::pre::consoleSelector) });
    areas.push_back ({ "language", &page.languageBox, design (o::languageBox) });
    areas.push_back ({ "colour set", &page.colourBox, design (o::colourBox) });
    areas.push_back ({ "INTRO", &page.introKey, design (o::introKey) });
    areas.push_back ({ "site", &page.siteLink, design (o::siteLink) });
    areas.push_back ({ "social", &page.socialLink, design (o::socialLink) });

    expectClicksLandWhereDrawn (*editor, areas);

    // Where TEXTURE's bounds and the CLOSE key once overlapped, CLOSE answers.
    const auto corner = design (866.0f, 130.0f, 0.0f, 0.0f).getPosition().roundToInt();
    EXPECT_EQ (editor->getComponentAt (corner), &page.pageKeys[velmor::PreBusOptions::closeKey]);
}

// Each test above runs once for each of the interface sizes 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorHitAreaTest, ::testing::Values (0, 1, 2));
} // namespace
} // namespace velmor::testing
