/*
 * Tests the header layout table and the painters of the service key, the header branding and the
 * init slider. getHeaderLayout maps any editor width to the nearest of three fixed table entries,
 * and each entry carries rectangles in this order: signature area, product name area, then five
 * keys. The painting tests draw into transparent ARGB images and check pixels through the helpers
 * KeyPicture, mostOpaque and expectColourNear. Every test that builds a component calls
 * velmor::test::ensureJuceGui before creating it.
 */
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/widgets/service_button.h"
#include "velmor/kit/widgets/service_painters.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/widgets/init_slider.h"

#include "kit_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

namespace
{
using velmor::getHeaderLayout;

// One lookup case: the editor width passed to getHeaderLayout and the width of the table entry it
// must return.
struct NearestCase
{
    int editorWidth;
    int expectedWidth;
};

class HeaderLayoutNearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P (HeaderLayoutNearest, PicksNearestEntryAndKeepsTheSmallerOnATie)
{
    EXPECT_EQ (getHeaderLayout (GetParam().editorWidth).width, GetParam().expectedWidth);
}

// The ties sit at the midpoints between entries. Between 1056 and 1408 the midpoint is 1232, which
// goes to the smaller entry, while 1233 goes to 1408. Between 1408 and 1760 the midpoint is 1584,
// which goes to 1408, while 1585 goes to 1760. Zero, negative values and INT_MIN land on the first
// entry, and 4000 and INT_MAX land on the last.
INSTANTIATE_TEST_SUITE_P (Widths, HeaderLayoutNearest,
                          ::testing::Values (NearestCase { 1232, 1056 }, NearestCase { 1233, 1408 }, NearestCase { 1584, 1408 },
                                             NearestCase { 1585, 1760 }, NearestCase { 0, 1056 }, NearestCase { -40, 1056 },
                                             NearestCase { INT_MIN, 1056 }, NearestCase { 900, 1056 }, NearestCase { 1056, 1056 },
                                             NearestCase { 1408, 1408 }, NearestCase { 1760, 1760 }, NearestCase { 4000, 1760 },
                                             NearestCase { INT_MAX, 1760 }));

TEST (HeaderLayoutTable, EntriesAtTheThreeDesignWidthsInAscendingOrder)
{
    const auto& table = velmor::getHeaderLayoutTable();
    ASSERT_EQ (table.size(), 3u);
    EXPECT_EQ (table[0].width, 1056);
    EXPECT_EQ (table[1].width, 1408);
    EXPECT_EQ (table[2].width, 1760);

    // The table is built once: every lookup hands out the same entry.
    EXPECT_EQ (&getHeaderLayout (1400), &table[1]);
}

class HeaderLayoutEntry : public ::testing::TestWithParam<int> {};

// The editor rectangle is made square at the entry's width, so the containment check bounds each
// rectangle horizontally and gives only a loose vertical bound. The rectangles must be non-empty,
// ordered by x and free of overlap in every pair.
TEST_P (HeaderLayoutEntry, RectanglesLieInsideTheWidthWithoutOverlapLeftToRight)
{
    const auto& layout = velmor::getHeaderLayoutTable()[(size_t) GetParam()];
    const juce::Rectangle<int> editor (0, 0, layout.width, layout.width);

    for (size_t i = 0; i < layout.rects.size(); ++i)
    {
        EXPECT_FALSE (layout.rects[i].isEmpty()) << "rectangle " << i;
        EXPECT_TRUE (editor.contains (layout.rects[i])) << "rectangle " << i;
        if (i > 0)
        {
            EXPECT_LE (layout.rects[i - 1].getRight(), layout.rects[i].getX()) << "rectangle " << i << " starts before " << i - 1 << " ends";
        }
        for (size_t j = i + 1; j < layout.rects.size(); ++j)
            EXPECT_FALSE (layout.rects[i].intersects (layout.rects[j])) << "rectangles " << i << " and " << j;
    }

    // The named accessors index into rects: the signature is 0, the product name is 1, and key k
    // is k + 2.
    EXPECT_EQ (layout.signatureArea(), layout.rects[0]);
    EXPECT_EQ (layout.productNameArea(), layout.rects[1]);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (layout.key (k), layout.rects[(size_t) k + 2]) << "key " << k;
}

// All five keys must share key 0's size and y. Each step in x must match the first gap within 1
// px, which leaves room for integer rounding.
TEST_P (HeaderLayoutEntry, KeysShareOneSizeRowAndAspectAtEvenSpacing)
{
    const auto& layout = velmor::getHeaderLayoutTable()[(size_t) GetParam()];
    const auto first = layout.key (0);
    const int spacing = layout.key (1).getX() - first.getX();

    for (int k = 1; k < 5; ++k)
    {
        EXPECT_EQ (layout.key (k).withPosition (0, 0), first.withPosition (0, 0)) << "key " << k;
        EXPECT_EQ (layout.key (k).getY(), first.getY()) << "key " << k;
        EXPECT_NEAR (layout.key (k).getX() - layout.key (k - 1).getX(), spacing, 1) << "key " << k;
    }

    // The key's width-to-height ratio must match the service key aspect constants within 0.01.
    EXPECT_NEAR ((float) first.getWidth() / (float) first.getHeight(),
                 velmor::serviceKeyAspectWidth / velmor::serviceKeyAspectHeight, 0.01f);
}

// Each entry must be entry 0 multiplied by the ratio of widths, to within 1 px on every edge. For
// entry 2 the scale is 1760 / 1056 ≈ 1.667, so an x of 30 in entry 0 is expected at 50 ± 1.
TEST_P (HeaderLayoutEntry, IsTheSmallestEntryScaledToItsWidth)
{
    const auto& smallest = velmor::getHeaderLayoutTable()[0];
    const auto& layout = velmor::getHeaderLayoutTable()[(size_t) GetParam()];
    const float scale = (float) layout.width / (float) smallest.width;

    for (size_t i = 0; i < layout.rects.size(); ++i)
    {
        const auto expected = smallest.rects[i].toFloat() * scale;
        const auto actual = layout.rects[i].toFloat();
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0f) << "rectangle " << i;
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0f) << "rectangle " << i;
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0f) << "rectangle " << i;
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0f) << "rectangle " << i;
    }
}

// Range (0, 3) yields the indices 0, 1 and 2, and the lambda names the cases Entry0 to Entry2.
INSTANTIATE_TEST_SUITE_P (Widths, HeaderLayoutEntry, ::testing::Range (0, 3),
                          [] (const auto& info) { return "Entry" + std::to_string (info.param); });

// The face keeps a 99:51 aspect, fitted to the limiting side and centred in the bounds. In 400 x
// 51 the height limits it, so the face is 99 wide and centred at x 200. In 99 x 300 the width
// limits it, so the face is 51 high and centred at y 150.
TEST (ServiceKeyFace, StaysAt99To51CentredInAnyBounds)
{
    const auto wide = velmor::PreBusServiceButton::getFaceArea (400.0f, 51.0f);
    EXPECT_FLOAT_EQ (wide.getWidth(), 99.0f);
    EXPECT_FLOAT_EQ (wide.getHeight(), 51.0f);
    EXPECT_FLOAT_EQ (wide.getCentreX(), 200.0f);

    const auto tall = velmor::PreBusServiceButton::getFaceArea (99.0f, 300.0f);
    EXPECT_FLOAT_EQ (tall.getHeight(), 51.0f);
    EXPECT_FLOAT_EQ (tall.getCentreY(), 150.0f);
}

// The caption area begins 4.5 % of the face width right of the lamp (which
// ends at 27.38 % of it) and ends 14 % before the face's right edge.
TEST (EngravedText, AreaBeginsAFixedGapRightOfTheLamp)
{
    // Worked case for a 99-wide face: the left edge is 99 × (0.2738 + 0.045) ≈ 31.6, which gives
    // 32, and the right edge is 99 × 0.86 ≈ 85.1, which gives 86 and a width of 54. For the face
    // at x 10, 132 wide: the left edge is 10 + 42.1, which gives 52, and the right edge is 10 +
    // 113.5, which gives a width of 71.
    EXPECT_EQ (velmor::getEngravedTextArea ({ 0.0f, 0.0f, 99.0f, 51.0f }), juce::Rectangle<int> (32, 9, 54, 33));
    EXPECT_EQ (velmor::getEngravedTextArea ({ 10.0f, 20.0f, 132.0f, 68.0f }), juce::Rectangle<int> (52, 32, 71, 44));
}

/** Paints a service key into an image and reports what shows at its lamp and rim. */
struct KeyPicture
{
    // At 198 x 102 the image is twice the 99:51 face, so the key's face fills the whole image.
    juce::Image image { juce::Image::ARGB, 198, 102, true };

    // The key is built, painted into image with the given state and then destroyed inside the
    // constructor. Only the picture outlives it.
    KeyPicture (bool toggled, bool highlighted, bool down, juce::Image face = {})
    {
        velmor::test::ensureJuceGui();
        velmor::PreBusServiceButton key;
        key.setSize (198, 102);
        key.face = face;
        key.setToggleState (toggled, juce::dontSendNotification);
        juce::Graphics g (image);
        key.paintButton (g, highlighted, down);
    }

    juce::Colour lampCentre() const
    {
        // The lamp offset of 1.63 % of the width and 0.35 % of the height is the same one the
        // caption test passes to drawServiceLamp.
        const auto lamp = velmor::getServiceLampArea ({ 0.0f, 0.0f, 198.0f, 102.0f }, { 0.0163f * 198.0f, 0.0035f * 102.0f });
        return image.getPixelAt ((int) lamp.getCentreX(), (int) lamp.getCentreY());
    }

    // Probes the top centre of the key, 4 px down, where the hover rim is drawn.
    bool rimShows() const { return image.getPixelAt (99, 4).getAlpha() > 0; }
};

// One painting state together with the expected result: whether the lamp centre is lit and whether
// the rim shows.
struct KeyStateCase
{
    bool toggled, highlighted, down;
    bool lampLit, rim;
};

class ServiceKeyStates : public ::testing::TestWithParam<KeyStateCase> {};

TEST_P (ServiceKeyStates, LampFollowsToggleOrPressAndRimFollowsHover)
{
    const auto c = GetParam();
    const KeyPicture picture (c.toggled, c.highlighted, c.down);
    // A lamp counts as lit only when its centre pixel has alpha above 200.
    EXPECT_EQ (picture.lampCentre().getAlpha() > 200, c.lampLit);
    EXPECT_EQ (picture.rimShows(), c.rim);
}

// Each row shows that the lamp lights when the key is toggled or held down, and that the rim
// appears only when the key is highlighted.
INSTANTIATE_TEST_SUITE_P (States, ServiceKeyStates,
                          ::testing::Values (KeyStateCase { false, false, false, false, false },
                                             KeyStateCase { true, false, false, true, false },
                                             KeyStateCase { false, true, false, false, true },
                                             KeyStateCase { false, false, true, true, false },
                                             KeyStateCase { true, true, true, true, true }));

TEST (ServiceKey, LitLampIsTheBrightenedTurquoise)
{
    // Turquoise brightened by 0.52: each channel 255 - (255 - c) / 1.52,
    // truncated: (135, 233, 229), at alpha 0xf5 over its faint glow.
    const auto lamp = KeyPicture (true, false, false).lampCentre();
    EXPECT_NEAR (lamp.getRed(), 134, 3);
    EXPECT_NEAR (lamp.getGreen(), 232, 3);
    EXPECT_NEAR (lamp.getBlue(), 229, 3);
}

TEST (ServiceKey, DrawsItsFaceAndCaption)
{
    // The uniform grey face is twice the key's size. Because every face pixel has the same colour,
    // any pixel inside the face must read exactly 0xff505050 after scaling.
    juce::Image face (juce::Image::ARGB, 396, 204, true);
    face.clear (face.getBounds(), juce::Colour (0xff505050));
    const KeyPicture withFace (false, false, false, face);
    EXPECT_EQ (withFace.image.getPixelAt (5, 5), juce::Colour (0xff505050));

    // The caption of an empty-faced key still shows in ivory.
    velmor::test::ensureJuceGui();
    velmor::PreBusServiceButton key;
    key.setButtonText ("OPTIONS");
    key.setSize (198, 102);
    juce::Image image (juce::Image::ARGB, 198, 102, true);
    juce::Graphics g (image);
    key.paintButton (g, false, false);
    // More than 10 % of the engraved text area must be covered, which proves the caption is drawn
    // even without a face image.
    EXPECT_GT (velmor::test::coveredFraction (image, velmor::getEngravedTextArea ({ 0, 0, 198, 102 })), 0.1f);
}

TEST (HeaderBranding, DrawsProductWordAndCreditInTheirParts)
{
    for (int width : { 1056, 1408, 1760 })
    {
        juce::Image image (juce::Image::ARGB, width, 200, true);
        juce::Graphics g (image);
        velmor::drawHeaderBranding (g, width, "PRE");

        const auto& layout = getHeaderLayout (width);
        // The product name area splits at 29 × s px. The top part holds the word and the rest
        // holds the credit. At width 1408, s ≈ 1.333, so the split falls at roundToInt (38.67) =
        // 39.
        const float s = (float) layout.width / 1056.0f;
        const auto area = layout.productNameArea();
        const int topHeight = juce::roundToInt (29.0f * s);
        EXPECT_GT (velmor::test::coveredFraction (image, area.withHeight (topHeight)), 0.05f) << width;
        EXPECT_GT (velmor::test::coveredFraction (image, area.withTrimmedTop (topHeight)), 0.02f) << width;
        // withY keeps the area's size and moves it to start 2 px below the area's bottom. That
        // strip must carry no ink at all, which shows the branding stays inside its part.
        EXPECT_EQ (velmor::test::coveredFraction (image, area.withY (area.getBottom() + 2)), 0.0f) << width;
    }
}

/** The most opaque pixel of an area (un-premultiplied), or transparent black. */
juce::Colour mostOpaque (const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping the area to the image lets callers pass rectangles that reach past the edges.
    // Because only strictly greater alpha replaces best, the first pixel in row-major order wins a
    // tie.
    juce::Colour best (0x00000000);
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}

// Compares only the red, green and blue channels, each within the tolerance. Alpha is checked
// separately by the callers.
void expectColourNear (juce::Colour actual, juce::uint32 expectedRgb, int tolerance, const std::string& what)
{
    const juce::Colour expected (expectedRgb);
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

TEST (HeaderBranding, WordAndCreditAreIvoryAtTheirOwnAlphas)
{
    for (int width : { 1056, 1408, 1760 })
    {
        juce::Image image (juce::Image::ARGB, width, 200, true);
        {
            juce::Graphics g (image);
            velmor::drawHeaderBranding (g, width, "BUS");
        }

        const auto area = getHeaderLayout (width).productNameArea();
        const int topHeight = juce::roundToInt (29.0f * (float) width / 1056.0f);
        const auto word = mostOpaque (image, area.withHeight (topHeight));
        const auto credit = mostOpaque (image, area.withTrimmedTop (topHeight));
        const auto name = std::to_string (width);

        // The word's most opaque pixel must sit at exactly 0xf0. The credit must stay within 0xa0
        // to 0xc7, with a wider colour tolerance of 6.
        EXPECT_EQ (word.getAlpha(), 0xf0) << name;
        expectColourNear (word, velmor::PreBusColours::ivory, 3, "word at " + name);
        EXPECT_LE (credit.getAlpha(), 0xc7) << name;
        EXPECT_GE (credit.getAlpha(), 0xa0) << name; // thin strokes may not fully cover a pixel
        expectColourNear (credit, velmor::PreBusColours::ivory, 6, "credit at " + name);
    }
}

TEST (ServiceKey, CaptionIsIvoryAndRimAndGlowAreFaintTurquoise)
{
    velmor::test::ensureJuceGui();
    velmor::PreBusServiceButton key;
    key.setButtonText ("PRESET");
    key.setSize (198, 102);
    key.setToggleState (true, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 198, 102, true);
    {
        juce::Graphics g (image);
        key.paintButton (g, true, false);
    }

    const auto caption = mostOpaque (image, velmor::getEngravedTextArea ({ 0.0f, 0.0f, 198.0f, 102.0f }));
    // At least one caption pixel must be fully opaque ivory, within 2 per channel.
    EXPECT_EQ (caption.getAlpha(), 0xff);
    expectColourNear (caption, velmor::PreBusColours::ivory, 2, "caption");

    // The rim is a 1 px outline at 4 px inside the face, alpha 0x3d at most.
    const auto rim = mostOpaque (image, { 90, 0, 20, 9 });
    EXPECT_GT (rim.getAlpha(), 0x10);
    EXPECT_LE (rim.getAlpha(), 0x3d);
    expectColourNear (rim, velmor::PreBusColours::turquoise, 4, "rim");

    // The glow reaches 2.4 px beyond the lamp at alpha 0x33; look just above it.
    const auto lamp = velmor::getServiceLampArea ({ 0.0f, 0.0f, 198.0f, 102.0f }, { 0.0163f * 198.0f, 0.0035f * 102.0f });
    // Sampling 1.5 px above the lamp's top lands inside the glow's 2.4 px reach and outside the
    // lamp itself.
    const auto glow = image.getPixelAt ((int) lamp.getCentreX(), (int) (lamp.getY() - 1.5f));
    EXPECT_NEAR (glow.getAlpha(), 0x33, 6);
    expectColourNear (glow, velmor::PreBusColours::turquoise, 6, "glow");
}

TEST (InitSlider, DoubleClickRunsTheOwnersResetOnlyWhenEnabled)
{
    velmor::test::ensureJuceGui();
    juce::Component parent;
    velmor::InitSlider slider;
    parent.addAndMakeVisible (slider);
    slider.setRange (0.0, 10.0);
    slider.setDoubleClickReturnValue (true, 5.0);
    slider.setValue (8.0);

    int calls = 0;
    slider.onDoubleClick = [&] { ++calls; };

    // A synthetic event with a click count of 2 is delivered straight to mouseDoubleClick, with no
    // real input needed.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    slider.mouseDoubleClick (event);
    EXPECT_EQ (calls, 1);
    // With onDoubleClick set, the slider runs only the callback, and the value stays at 8 instead
    // of returning to 5.
    EXPECT_DOUBLE_EQ (slider.getValue(), 8.0); // the owner's reset replaces the plain one

    // Disabling the parent disables the slider through JUCE's parent-aware isEnabled, so the
    // callback must not run.
    parent.setEnabled (false);
    slider.mouseDoubleClick (event);
    EXPECT_EQ (calls, 1);

    parent.setEnabled (true);
    // With no callback set, the double-click falls back to the slider's own double-click return
    // value of 5.
    slider.onDoubleClick = nullptr;
    slider.mouseDoubleClick (event);
    EXPECT_DOUBLE_EQ (slider.getValue(), 5.0);
}
} // namespace
