// The dot-matrix label: pitch and placement of its dots, and which dots light.
#include "velmor/bus/editor/console_matrix_label.h"

#include "velmor/kit/design/matrix_glyphs.h"

#include <gtest/gtest.h>

namespace velmor::bus
{
namespace
{
// The pitch fills the label's height (seven rows of dots), up to the 3 px per
// 360 px of the channel strip's circuit display; long texts get less.
TEST (ConsoleMatrixLabelGeometry, PitchFitsTheTextAndIsCappedForShortOnes)
{
    struct Case
    {
        const char* what;
        float width, height;
        int characters;
        bool right;
        float pitch, left;
    };
    const Case cases[] = {
        // 60 characters: 359 dot columns share 360 pixels.
        { "long text", 360.0f, 21.0f, 60, false, 360.0f / 359.0f, 0.0f },
        { "short text fills the height", 360.0f, 21.0f, 5, false, 3.0f, 0.0f },
        { "short text in a tall label is capped", 360.0f, 40.0f, 5, false, 3.0f, 0.0f },
        { "cap scales with the width", 720.0f, 42.0f, 5, false, 6.0f, 0.0f },
        { "right aligned ends at the right edge", 360.0f, 16.0f, 5, true, 16.0f / 7.0f, 360.0f - 29.0f * 16.0f / 7.0f },
    };

    for (const auto& c : cases)
    {
        const auto g = ConsoleMatrixLabel::getGeometry (c.width, c.height, c.characters, c.right);
        EXPECT_NEAR (g.pitch, c.pitch, 1.0e-4f) << c.what;
        EXPECT_NEAR (g.dot, 0.65f * c.pitch, 1.0e-4f) << c.what;
        EXPECT_NEAR (g.left, c.left, 1.0e-3f) << c.what;
        EXPECT_NEAR (g.top, (c.height - 7.0f * c.pitch) / 2.0f, 1.0e-4f) << c.what;
    }
}

TEST (ConsoleMatrixLabelGeometry, LitDotsAreTheTextColourBrightened)
{
    const auto lit = ConsoleMatrixLabel::getLitColour (juce::Colour (0xff4aded8));
    EXPECT_EQ (lit.getRed(), (juce::uint8) (255 - (255 - 0x4a) * 0.78125));
    EXPECT_EQ (lit.getGreen(), (juce::uint8) (255 - (255 - 0xde) * 0.78125));
    EXPECT_EQ (lit.getBlue(), (juce::uint8) (255 - (255 - 0xd8) * 0.78125));
    EXPECT_EQ (lit.getAlpha(), 0xf0);
}

//==============================================================================
// Renders a label large enough that every dot covers whole pixels.
juce::Image render (const juce::String& text, juce::Justification justification = juce::Justification::centredLeft)
{
    juce::MessageManager::getInstance();
    ConsoleMatrixLabel label;
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff4aded8));
    label.setText (text, juce::dontSendNotification);
    label.setSize (768, 84); // pitch 6.4 for short texts
    return label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
}

// Whether the dot of column `column` (from the text's first column), row `row`
// is lit in a left-aligned render: its centre is nearly opaque.
bool isLitAt (const juce::Image& image, int column, int row)
{
    const float pitch = 6.4f, centre = 0.65f * pitch / 2.0f;
    const auto pixel = image.getPixelAt (juce::roundToInt ((float) column * pitch + centre),
                                         juce::roundToInt ((image.getHeight() - 7.0f * pitch) / 2.0f + (float) row * pitch + centre));
    return pixel.getAlpha() > 0x80; // unlit dots are nearly transparent
}

TEST (ConsoleMatrixLabelPainting, DrawsTheGlyphsOfItsTextInCapitals)
{
    const auto image = render ("Ab-1");
    const char* const text = "AB-1";

    for (int i = 0; i < 4; ++i)
    {
        const auto glyph = getMatrixGlyph (text[i]);
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 6; ++column)
                EXPECT_EQ (isLitAt (image, 6 * i + column, row), column < 5 && glyph.isLit (row, column))
                    << text[i] << " row " << row << " column " << column;
    }
}

TEST (ConsoleMatrixLabelPainting, CharactersWithoutAGlyphLeaveAGap)
{
    // U+0141 shares its low byte with 'A' but has no glyph.
    const auto image = render (juce::String::charToString ((juce::juce_wchar) 0x141) + "+A");
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 12; ++column)
            EXPECT_FALSE (isLitAt (image, column, row)) << "row " << row << " column " << column;

    EXPECT_TRUE (isLitAt (image, 12 + 1, 0)) << "the A after the gaps";
}

TEST (ConsoleMatrixLabelPainting, AnEmptyTextDrawsNothingAndTheGridAlwaysStartsAtTheLeft)
{
    const auto empty = render ({});
    for (int x = 0; x < empty.getWidth(); x += 7)
        for (int y = 0; y < empty.getHeight(); y += 7)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    const auto rightAligned = render ("A", juce::Justification::centredRight);
    const float pitch = 6.4f;
    const auto firstGridDot = rightAligned.getPixelAt (juce::roundToInt (0.65f * pitch / 2.0f),
                                                       juce::roundToInt ((84.0f - 7.0f * pitch) / 2.0f + 0.65f * pitch / 2.0f));
    EXPECT_GT (firstGridDot.getAlpha(), 0) << "an unlit dot at the left edge";
    EXPECT_LT (firstGridDot.getAlpha(), 0x80);
}
} // namespace
} // namespace velmor::bus
