// Every control of both pages takes clicks where it is drawn and only there:
// a knob's bounds reach beyond its body and value box, and no such empty
// corner may cover a key beside it.

#include "bus_editor_fixture.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"

#include <cmath>

namespace velmor::testing
{
namespace
{
namespace d = velmor::design;
namespace busDesign = velmor::design::bus;

// The hit-area tests run once per interface size (0, 1, 2). SetUp opens the editor at that size
// and shows it before any area is checked.
class BusHitAreaTest : public BusEditorTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        BusEditorTest::SetUp();
        editor = openEditor();
        editor->setInterfaceSize (GetParam(), false);
        editor->setVisible (true);
        // s converts design coordinates into pixels at this size.
        s = (float) editor->getWidth() / d::designWidth;
    }

    // Layout-table rectangles are already in pixels of the given size, so they are not scaled,
    // unlike design().
    juce::Rectangle<float> rect (int index) const
    {
        const auto r = busDesign::layouts[(size_t) GetParam()].rects[(size_t) index];
        return { (float) r.x, (float) r.y, (float) r.w, (float) r.h };
    }

    // design() scales a rectangle given in design coordinates by s.
    juce::Rectangle<float> design (d::Rect r) const { return r.toFloat() * s; }

    // The five header keys and the logo give the areas shared by both pages.
    std::vector<DrawnArea> headerAreas()
    {
        return headerDrawnAreas (editor->getWidth(), { &button ("HEADER ALIVE"), &button ("HEADER PRESET"), &button ("HEADER DOD UDUV"),
                                                       &button ("HEADER OPTIONS"), &button ("HEADER HELP") },
                                 logoKey());
    }

    float s = 1.0f;
};

TEST_P (BusHitAreaTest, MainPage)
{
    const int w = editor->getWidth();
    auto areas = headerAreas();

    // Each knob takes clicks in two places: a square inside its round body and its value box. The
    // rest of its bounds must not take them.
    for (int k = 0; k < 5; ++k)
    {
        auto& knob = this->knob (k);
        const auto r = rect (busDesign::knobFirst + k);
        const auto c = busDesign::knobCentres[(size_t) k];
        // The body square is centred on the knob's design centre. Its size is knobBodyFraction of
        // the shorter side of the knob's rectangle.
        areas.push_back ({ knob.getName(), &knob, inscribedSquare ({ c.x * s, c.y * s }, d::knobBodyFraction * juce::jmin (r.getWidth(), r.getHeight())) });

        // The value box hangs centred below the knob's rectangle.
        const float boxW = (float) juce::roundToInt (116.0f * (float) w / 1408.0f), boxH = (float) juce::roundToInt (30.0f * (float) w / 1408.0f);
        // The knob's bounds reach knobExtraHeight below its rectangle. The value box sits at that
        // bottom.
        const float bottom = r.getBottom() + (float) busDesign::knobExtraHeight (k, w);
        areas.push_back ({ knob.getName() + " value", &knob, { r.getCentreX() - boxW / 2.0f, bottom - boxH, boxW, boxH } });
    }

    for (int i = 0; i < 3; ++i)
        areas.push_back ({ characterKey (i).getButtonText(), &characterKey (i),
                           rect (busDesign::characterFirst + i) });
    areas.push_back ({ "SWEET", &button ("SWEET"), rect (busDesign::sweet) });
    areas.push_back ({ "METER VIEW", &button ("METER VIEW"), rect (busDesign::meterView) });
    areas.push_back ({ "LEVEL MATCH", &button ("LEVEL MATCH"), rect (busDesign::gainMatch) });
    areas.push_back ({ "scoreboard", &button ("SCOREBOARD RESET"), rect (busDesign::scoreboard) });

    auto& strip = *editor->getCompareStrip();
    // t scales the strip's design width to its actual width. The connect key spans 0..135 and A/B
    // starts at 155, so the gap between them belongs to neither.
    const float t = (float) strip.getWidth() / busDesign::compareStrip.w;
    const auto origin = strip.getPosition().toFloat();
    areas.push_back ({ "CONNECT", &strip.getConnectKey(), juce::Rectangle<float> (0, 0, 135 * t, 44 * t) + origin });
    areas.push_back ({ "A/B", &strip.getCompareKey(), juce::Rectangle<float> (155 * t, 0, 110 * t, 44 * t) + origin });

    // The shared helper clicks inside and around each area and checks which component takes each
    // click.
    expectClicksLandWhereDrawn (*editor, areas);
}

TEST_P (BusHitAreaTest, OptionsPage)
{
    // The options page starts hidden, so the toggle shows it.
    editor->setOptionsVisible (! editor->isOptionsShown());
    auto& page = *editor->getOptionsPage();
    namespace o = d::options;

    auto areas = headerAreas();
    for (int k = 0; k < 4; ++k)
    {
        // Each option knob is found on the page by its caption from the design table.
        auto& slider = controlNamed<juce::Slider> (page, busDesign::optionKnobCaptions[(size_t) k]);
        const auto rotary = busDesign::optionKnobRotary (k);
        areas.push_back ({ slider.getName(), &slider,
                           inscribedSquare ({ rotary.centreX() * s, rotary.centreY() * s },
                                            d::knobBodyFraction * juce::jmin (rotary.w, rotary.h) * s) });
        const auto bounds = busDesign::optionKnobBounds[(size_t) k];
        // The option value box is 100 design units wide, centred under the knob's bounds, and
        // rests on their bottom.
        areas.push_back ({ slider.getName() + " value", &slider,
                           design ({ bounds.centreX() - 50.0f, bounds.bottom() - busDesign::optionKnobTextBoxHeight, 100.0f,
                                     busDesign::optionKnobTextBoxHeight }) });
    }
    for (int k = 0; k < 3; ++k)
    {
        areas.push_back ({ "breathe " + juce::String (k), &page.breatheKeys[(size_t) k], design (busDesign::breatheKey (k)) });
        areas.push_back ({ "realtime " + juce::String (k), &page.qualityKeys[(size_t) k], design (busDesign::realtimeKey (k)) });
        // The bounce keys are qualityKeys 3..5, after the three realtime keys. The size keys are
        // pageKeys 0..2.
        areas.push_back ({ "bounce " + juce::String (k), &page.qualityKeys[(size_t) k + 3], design (busDesign::bounceKey (k)) });
        areas.push_back ({ "size " + juce::String (k), &page.pageKeys[(size_t) k], design (busDesign::windowSizeKey (k)) });
    }
    areas.push_back ({ "RESET", &page.pageKeys[velmor::PreBusOptions::resetKey], design (busDesign::resetKey) });
    areas.push_back ({ "CLOSE", &page.pageKeys[velmor::PreBusOptions::closeKey], design (o::closeKey) });
    areas.push_back ({ "console", page.consoleSelector.get(), design (busDesign::consoleSelector) });
    areas.push_back ({ "language", &page.languageBox, design (o::languageBox) });
    areas.push_back ({ "colour set", &page.colourBox, design (o::colourBox) });
    areas.push_back ({ "INTRO", &page.introKey, design (o::introKey) });
    areas.push_back ({ "site", &page.siteLink, design (o::siteLink) });
    areas.push_back ({ "social", &page.socialLink, design (o::socialLink) });

    expectClicksLandWhereDrawn (*editor, areas);
}

// The three values are the small, default and large interface sizes.
INSTANTIATE_TEST_SUITE_P (Sizes, BusHitAreaTest, ::testing::Values (0, 1, 2));
} // namespace
} // namespace velmor::testing
