/*
 * Holds the shared drawing for service keys: the lamp's position, its lit and highlighted looks,
 * the caption's area and font, and the header's product word and credit line. Geometry is given as
 * fractions of the key face, so every face size keeps the same proportions. The caption area is
 * placed relative to the lamp, so it moves with the lamp.
 */
#include "velmor/kit/widgets/service_painters.h"

#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"

namespace velmor
{
juce::Rectangle<float> getServiceLampArea (juce::Rectangle<float> face, juce::Point<float> lampOffset)
{
    // On a 99 × 51 face with the standard offset, the lamp sits at about x 21.4, y 22.8 and is
    // about 5.7 wide and 5.7 high.
    return { face.getX() + 0.2f * face.getWidth() + lampOffset.x,
             face.getY() + 0.444f * face.getHeight() + lampOffset.y,
             0.0575f * face.getWidth(),
             0.112f * face.getHeight() };
}

void drawServiceLamp (juce::Graphics& g, juce::Rectangle<float> face, bool lit, bool highlighted,
                      juce::Point<float> lampOffset)
{
    const juce::Colour turquoise (PreBusColours::turquoise);

    if (lit)
    {
        const auto lamp = getServiceLampArea (face, lampOffset);

        // Draws a faint halo 2.4 px wider on every side, then the brightened body, then a thin
        // white highlight along its top edge.
        g.setColour (turquoise.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (lamp.getX() - 2.4f, lamp.getY() - 2.4f,
                                juce::jmax (0.0f, lamp.getWidth() + 4.8f),
                                juce::jmax (0.0f, lamp.getHeight() + 4.8f), 1.5f);

        g.setColour (turquoise.brighter (0.52f).withAlpha ((juce::uint8) 0xf5));
        g.fillRoundedRectangle (lamp, 1.2f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x75));
        g.drawLine (lamp.getX() + 0.8f, lamp.getY() + 0.7f, lamp.getRight() - 0.8f, lamp.getY() + 0.7f, 0.65f);
    }

    if (highlighted)
    {
        // The hover ring is inset 4 px from the face. Its size is clamped so a tiny face cannot
        // give a negative width or height.
        g.setColour (turquoise.withAlpha ((juce::uint8) 0x3d));
        g.drawRoundedRectangle (face.getX() + 4.0f, face.getY() + 4.0f,
                                juce::jmax (0.0f, face.getWidth() - 8.0f),
                                juce::jmax (0.0f, face.getHeight() - 8.0f), 5.0f, 1.0f);
    }
}

juce::Rectangle<int> getEngravedTextArea (juce::Rectangle<float> face)
{
    // The caption keeps a fixed gap from the lamp, which every key draws at
    // the same place of its face (0.2 of the width plus the standard offset).
    const auto lampRight = getServiceLampArea (face, { 0.0163f * face.getWidth(), 0.0f }).getRight();
    // The area runs from the gap after the lamp to 0.86 of the face width, and from 0.18 to 0.82
    // of its height.
    const auto left = lampRight + engravedCaptionGap * face.getWidth();
    const auto right = face.getX() + 0.86f * face.getWidth();
    const auto top = face.getY() + 0.18f * face.getHeight();
    return { juce::roundToInt (left), juce::roundToInt (top), juce::roundToInt (right - left), juce::roundToInt (0.64f * face.getHeight()) };
}

juce::Font getEngravedTextFont (juce::Rectangle<float> face, const juce::String& caption)
{
    // A caption too long for its area is set smaller, never squeezed.
    auto font = makeKitFont (0, face.getHeight() * 17.0f / 51.0f, juce::Font::bold);
    const auto available = (float) getEngravedTextArea (face).getWidth();
    const auto natural = font.getStringWidthFloat (caption);
    // On a 51-high face, a caption 120 px wide in a 60 px area shrinks from 17 to 17 × 0.5 × 0.98
    // ≈ 8.3 high. The 0.98 leaves a little room to spare.
    if (natural > available && natural > 0.0f)
        font.setHeight (font.getHeight() * available / natural * 0.98f);
    return font;
}

void drawEngravedText (juce::Graphics& g, juce::Rectangle<float> face, const juce::String& caption)
{
    g.setColour (juce::Colour (PreBusColours::ivory));
    g.setFont (getEngravedTextFont (face, caption));
    // Drawing on one line with a minimum horizontal scale of 1 keeps drawFittedText from squeezing
    // the glyphs.
    g.drawFittedText (caption, getEngravedTextArea (face), juce::Justification::centred, 1, 1.0f);
}

void drawHeaderBranding (juce::Graphics& g, int editorWidth, const juce::String& productWord)
{
    const auto& layout = getHeaderLayout (editorWidth);
    // Sizes scale with the chosen layout's width relative to 1056.
    const float s = (float) layout.width / 1056.0f;
    const auto area = layout.productNameArea();

    // The product word takes up to 29 × s of the product-name area, and the credit line takes the
    // rest. At 1760, s ≈ 1.67 gives a 48 px top row and a 26 px bottom row within the 74 px area.
    const int topHeight = juce::jmin (area.getHeight(), juce::roundToInt (29.0f * s));
    const juce::Rectangle<int> top (area.getX(), area.getY(), area.getWidth(), topHeight);
    const juce::Rectangle<int> bottom (area.getX(), area.getY() + topHeight, area.getWidth(), area.getHeight() - topHeight);

    const juce::Colour ivory (PreBusColours::ivory);

    g.setColour (ivory.withAlpha ((juce::uint8) 0xf0));
    g.setFont (makeKitFont (0, 28.0f * s, juce::Font::bold));
    g.drawFittedText (productWord, top, juce::Justification::centredLeft, 1, 0.92f);

    g.setColour (ivory.withAlpha ((juce::uint8) 0xc7));
    g.setFont (makeKitFont (0, 11.5f * s, juce::Font::plain));
    g.drawFittedText (headerCreditLine, bottom, juce::Justification::centredLeft, 1, 0.95f);
}
} // namespace velmor
