// Layout at the three sizes, what the editor draws there in every colour
// set, and the settings file that carries size and colour set.

#include "bus_editor_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "bus/editor/bus_look_and_feel.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/widgets/metal_tint.h"

#include <set>

namespace velmor::testing
{
namespace
{
namespace busDesign = velmor::design::bus;

// rect returns a control's rectangle from the layout table in pixels of the given size, without
// scaling.
juce::Rectangle<int> rect (int size, int index)
{
    const auto r = busDesign::layouts[(size_t) size].rects[(size_t) index];
    return { r.x, r.y, r.w, r.h };
}

// The layout tests run once for each interface size.
class BusEditorSizeTest : public BusEditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (BusEditorSizeTest, ControlsSitAtTheirRectanglesOfThatSizeUnscaled)
{
    const int size = GetParam();
    editor = openEditor();
    editor->setInterfaceSize (size, false);
    const auto& entry = busDesign::layouts[(size_t) size];
    ASSERT_EQ (editor->getWidth(), entry.width);
    ASSERT_EQ (editor->getHeight(), entry.height);
    EXPECT_EQ (editor->getInterfaceSize(), size);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (knob (i).getName());
        const auto r = rect (size, busDesign::knobFirst + i);
        const auto bounds = knob (i).getBounds();
        // A knob keeps its rectangle's position and width but is taller by knobExtraHeight. The
        // extra height holds the value box below its body.
        EXPECT_EQ (bounds.withHeight (r.getHeight()), r);
        EXPECT_EQ (bounds.getHeight() - r.getHeight(), busDesign::knobExtraHeight (i, entry.width));
        // The velmorKnobHeight property carries the rectangle's height without the extra, as the
        // knob's body height.
        EXPECT_EQ ((int) knob (i).getProperties()["velmorKnobHeight"], r.getHeight());
    }

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (characterKey (i).getBounds(), rect (size, busDesign::characterFirst + i)) << i;
    EXPECT_EQ (button ("SWEET").getBounds(), rect (size, busDesign::sweet));
    EXPECT_EQ (button ("METER VIEW").getBounds(), rect (size, busDesign::meterView));
    EXPECT_EQ (button ("LEVEL MATCH").getBounds(), rect (size, busDesign::gainMatch));
    EXPECT_EQ (button ("SCOREBOARD RESET").getBounds(), rect (size, busDesign::scoreboard));

    const auto& header = velmor::getHeaderLayout (entry.width);
    juce::Component* headerKeys[] = { &button ("HEADER ALIVE"), &button ("HEADER PRESET"), &button ("HEADER DOD UDUV"),
                                      &button ("HEADER OPTIONS"), &button ("HEADER HELP") };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (headerKeys[i]->getBounds(), header.key (i)) << headerKeys[i]->getName();
    EXPECT_EQ (logoKey().getBounds(), header.logoArea());
    // The options page always fills the whole editor, even while it is hidden.
    EXPECT_EQ (editor->getOptionsPage()->getBounds(), editor->getLocalBounds());

    // No visible child may reach outside the editor.
    for (auto* c : editor->getChildren())
        if (c->isVisible())
        {
            EXPECT_TRUE (editor->getLocalBounds().contains (c->getBounds())) << c->getName();
        }
}

TEST_P (BusEditorSizeTest, ValueBoxesHangCentredBelowTheKnobs)
{
    const int size = GetParam();
    editor = openEditor();
    editor->setInterfaceSize (size, false);
    const int w = editor->getWidth();
    // 87 x 22 at 1056 (halves to even), 116 x 30 at 1408, 145 x 38 at 1760.
    const int expectedW[] = { 87, 116, 145 }, expectedH[] = { 22, 30, 38 };

    for (int k = 0; k < 5; ++k)
    {
        auto& knob = this->knob (k);
        SCOPED_TRACE (knob.getName());
        juce::Label* box = nullptr;
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getWidth(), expectedW[size]);
        EXPECT_EQ (box->getHeight(), expectedH[size]);
        // The box rests on the knob's bottom edge and is centred by integer division. At 1408 it
        // sits at (knob width - 116) / 2.
        EXPECT_EQ (box->getBottom(), knob.getHeight());
        EXPECT_EQ (box->getX(), (knob.getWidth() - expectedW[size]) / 2);
        // The font scales from 18 at 1408 with a floor of 12. That gives 13.5 at 1056 and 22.5 at
        // 1760, so the floor is not reached at these sizes.
        const auto expectedFont = VelmorBusAudioProcessorEditor::BusLookAndFeel::makeValueFont (juce::jmax (18.0f * (float) w / 1408.0f, 12.0f));
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), expectedFont.getHeight());
    }
}

// The values of CONSOLE LOAD, IRON and GLUE read as one row, although IRON's
// knob is bigger and its rectangle ends lower.
TEST_P (BusEditorSizeTest, TheMiddleKnobsValuesShareOneRow)
{
    editor = openEditor();
    editor->setInterfaceSize (GetParam(), false);
    // boxOf adds the knob's position, which gives the label's rectangle in editor coordinates. A
    // knob without a label gives an empty rectangle.
    auto boxOf = [] (juce::Slider& knob) {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getBounds() + knob.getPosition();
        return juce::Rectangle<int>();
    };
    const auto load = boxOf (knob (1)), iron = boxOf (knob (2)), glue = boxOf (knob (3));
    EXPECT_EQ (iron.getY(), load.getY());
    EXPECT_EQ (glue.getY(), load.getY());
    EXPECT_EQ (iron.getHeight(), load.getHeight());

    // Still below IRON's knob body.
    const float s = (float) editor->getWidth() / velmor::design::designWidth;
    const auto centre = busDesign::knobCentres[2];
    // The shared row must still start below IRON's body: the centre's y plus half its diameter at
    // this size.
    EXPECT_GT ((float) iron.getY(), centre.y * s + busDesign::knobDiameter (2, GetParam()) / 2.0f);
}

// Both side meters carry a dB scale in the glass beside their columns, as the
// channel strip's meters do: engraved ivory marks left of IN, right of OUT.
TEST_P (BusEditorSizeTest, SideMetersCarryADecibelScale)
{
    editor = openEditor();
    editor->setInterfaceSize (GetParam(), false);
    // The snapshot is taken at scale 1, so its pixels line up with editor coordinates and layout
    // rectangles.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (int meter : { (int) busDesign::inputMeter, (int) busDesign::outputMeter })
    {
        // The margin beside the columns, inside the glass's rim (the marks
        // span the LED area, 7.5 % of the height in from top and bottom).
        const auto r = rect (GetParam(), meter);
        // s scales meter sizes given for a meter 55 wide, and the margin is 22 % of the meter's
        // width.
        const float s = (float) r.getWidth() / 55.0f;
        const int margin = juce::roundToInt (0.22f * (float) r.getWidth());
        const int rim = juce::roundToInt (4.0f * s);
        // The scale is looked for in the left margin of IN and the right margin of OUT. The rim is
        // trimmed on the outer side only.
        const auto side = meter == busDesign::inputMeter ? r.withWidth (margin) : r.withTrimmedLeft (r.getWidth() - margin);
        const auto scale = side.reduced (0, juce::roundToInt (0.075f * (float) r.getHeight()))
                               .withTrimmedLeft (meter == busDesign::inputMeter ? rim : 0)
                               .withTrimmedRight (meter == busDesign::inputMeter ? 0 : rim);
        int marks = 0;
        for (int y = scale.getY(); y < scale.getBottom(); ++y)
            for (int x = scale.getX(); x < scale.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getBrightness() > 0.5f && c.getSaturation() < 0.25f) // ivory, not the green of the LEDs
                    ++marks;
            }
        // The count of ivory pixels required grows with size: 8, 16 and 24.
        EXPECT_GT (marks, 8 * (GetParam() + 1)) << (meter == busDesign::inputMeter ? "IN" : "OUT");
    }
}

TEST_P (BusEditorSizeTest, SnapshotsShowTheSurfaceMetersAndScoreboardInEveryColourSet)
{
    const int size = GetParam();
    // Full peaks are stored before the editor opens, so the input meter has a reading to rise to,
    // while the output stays silent.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().inputPeakLeft.store (1.0f);
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().inputPeakRight.store (1.0f);
    editor = openEditor();
    editor->setInterfaceSize (size, false);
    tick (30); // the meters rise to the reading

    std::array<juce::Colour, velmor::numColourSets> surfaceColours;
    for (int c = 0; c < velmor::numColourSets; ++c)
    {
        SCOPED_TRACE (c);
        editor->setColourSet (c, false);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // Not blank: the picture has many colours, not one.
        std::set<juce::uint32> colours;
        // Every seventh pixel in both directions is sampled, which is enough to tell a drawn
        // surface from a flat fill.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 200u);

        // The top segment of the input meter is lit (turquoise-green light),
        // the same segment of the silent output meter is not.
        const auto in = rect (size, busDesign::inputMeter), out = rect (size, busDesign::outputMeter);
        auto topSegment = [&] (juce::Rectangle<int> r) {
            // The probe lies 42 % across the meter (the 22 % margin plus 20 % into the column) and
            // 3 pixels below the top of the LED band. For a width of 55 that is x + 23.
            return image.getPixelAt (r.getX() + juce::roundToInt (0.22f * (float) r.getWidth() + 0.2f * (float) r.getWidth()),
                                     r.getY() + juce::roundToInt (0.075f * (float) r.getHeight()) + 3);
        };
        EXPECT_GT (topSegment (in).getBrightness(), topSegment (out).getBrightness() + 0.1f);

        // The scoreboard's captions are drawn: ivory text lies in its label row.
        const auto board = rect (size, busDesign::scoreboard);
        int bright = 0;
        // Only the upper half and left quarter of the scoreboard are searched for bright caption
        // pixels.
        for (int y = board.getY(); y < board.getY() + board.getHeight() / 2; ++y)
            for (int x = board.getX(); x < board.getX() + board.getWidth() / 4; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.75f)
                    ++bright;
        EXPECT_GT (bright, 20);

        // The pixel 8 above the bottom centre is taken as the metal's colour.
        surfaceColours[(size_t) c] = image.getPixelAt (editor->getWidth() / 2, editor->getHeight() - 8);
    }

    // The colour sets recolour the metal.
    for (int c = 1; c < velmor::numColourSets; ++c)
        EXPECT_NE (surfaceColours[(size_t) c].getARGB(), surfaceColours[0].getARGB()) << c;
}

INSTANTIATE_TEST_SUITE_P (Sizes, BusEditorSizeTest, ::testing::Values (0, 1, 2));

TEST_F (BusEditorTest, AnImposedSizeUsesTheNearestEntry)
{
    editor = openEditor();
    struct Case
    {
        int width, height, entry;
    };
    // 1200 x 600: d(0) = 234, d(1) = 288; 1232 x 595: a tie, the smaller wins.
    for (const auto& c : { Case { 1200, 600, 0 }, Case { 1232, 595, 0 }, Case { 1300, 640, 1 }, Case { 1700, 800, 2 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->getInterfaceSize(), c.entry);
        // Knob 1 must sit at the chosen entry's own pixel position, with no scaling towards the
        // imposed size.
        EXPECT_EQ (knob (1).getBounds().getPosition(), rect (c.entry, busDesign::knobFirst + 1).getPosition());
    }
}

TEST_F (BusEditorTest, SizeAndColourSetComeBackFromTheSettingsFile)
{
    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1408); // the default size
    EXPECT_EQ (editor->getColourSet(), 0);

    // The page handlers are called directly. A size of 2 gives 1760 x 850 at once and lights the
    // XL key.
    editor->getOptionsPage()->onWindowSizeChange (2);
    editor->getOptionsPage()->onColourSetChange (3);
    EXPECT_EQ (editor->getWidth(), 1760);
    EXPECT_EQ (editor->getHeight(), 850);
    EXPECT_TRUE (editor->getOptionsPage()->pageKeys[velmor::PreBusOptions::sizeXL].getToggleState());
    // The editor is destroyed and reopened, so the size and colour set it shows next can only come
    // from the settings file.
    editor.reset();

    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1760);
    EXPECT_EQ (editor->getColourSet(), 3);
    // The colour box's ids are the colour set plus 1.
    EXPECT_EQ (editor->getOptionsPage()->colourBox.getSelectedId(), 4);

    // The channel strip keeps a file of its own.
    juce::ApplicationProperties pre;
    // Settings opened under the channel strip's name have no interfaceSize key, so the bus's
    // writes went to a file of their own.
    pre.setStorageParameters (velmor::makeEditorSettingsOptions ("VELMOR PRE"));
    EXPECT_FALSE (pre.getUserSettings()->containsKey ("interfaceSize"));
}

TEST_F (BusEditorTest, TwoOpenEditorsKeepEachOthersSettings)
{
    // The shared helper gets a factory, so it can open as many editors as it needs.
    expectTwoOpenEditorsKeepEachOthersSettings ([this] { return openEditor(); });
}

TEST_F (BusEditorTest, StoredValuesOutsideTheirRangesAreHeldToThem)
{
    // For each case an out-of-range size and colour are written to the bus's settings file before
    // the editor opens. The editor then must show the held values.
    for (const auto& c : storedSettingsOutOfRange)
    {
        SCOPED_TRACE (c.size);
        writeEditorSettings ("VELMOR BUS", c.size, c.colour);
        editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getColourSet(), c.colourSet);
        // The editor is destroyed before the next case writes its settings, so each case opens a
        // new editor.
        editor.reset();
    }
}
} // namespace
} // namespace velmor::testing
