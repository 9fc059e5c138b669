#include "velmor/bus/editor/console_matrix_label.h"

#include "velmor/kit/design/matrix_glyphs.h"

namespace velmor::bus
{
namespace
{
constexpr int glyphColumns = 5;
constexpr int glyphRows = 7;
constexpr int advance = glyphColumns + 1; // one empty column after each character
constexpr float maxPitchPer360 = 3.0f;

// The glyph table covers plain ASCII only; any other code point is a gap, never
// a letter that happens to share its low byte.
MatrixGlyph glyphFor (juce::juce_wchar character) noexcept
{
    return static_cast<juce::uint32> (character) < 0x80 ? getMatrixGlyph ((char) character) : MatrixGlyph {};
}
} // namespace

ConsoleMatrixLabel::Geometry ConsoleMatrixLabel::getGeometry (float width, float height, int characters, bool rightAligned)
{
    Geometry geometry;
    const float columns = (float) juce::jmax (1, advance * characters - 1);
    // As tall as the label allows, up to the pitch of the channel strip's
    // circuit display (3 px in a 360 px wide line at the design size).
    geometry.pitch = juce::jmin (width / columns, height / (float) glyphRows, maxPitchPer360 * width / 360.0f);
    geometry.dot = 0.65f * geometry.pitch;
    geometry.left = rightAligned ? width - columns * geometry.pitch : 0.0f;
    geometry.top = (height - (float) glyphRows * geometry.pitch) / 2.0f;
    return geometry;
}

juce::Colour ConsoleMatrixLabel::getLitColour (juce::Colour textColour)
{
    const auto brighten = [] (juce::uint8 channel) { return (juce::uint8) (int) (255.0f - (255.0f - (float) channel) * 0.78125f); };
    return juce::Colour (brighten (textColour.getRed()), brighten (textColour.getGreen()), brighten (textColour.getBlue()), (juce::uint8) 0xf0);
}

void ConsoleMatrixLabel::paint (juce::Graphics& g)
{
    const auto text = getText().toUpperCase();
    if (text.isEmpty())
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const int n = text.length();
    const auto colour = findColour (juce::Label::textColourId);
    const auto geometry = getGeometry (w, h, n, getJustificationType().testFlags (juce::Justification::right));
    const float p = geometry.pitch, d = geometry.dot;

    if (p <= 0.0f)
        return;

    // The unlit grid always starts at the left edge, whatever the justification.
    g.setColour (colour.withAlpha ((juce::uint8) 0x0e));
    for (int k = 0; (float) k * p < w; ++k)
        for (int r = 0; r < glyphRows; ++r)
            g.fillEllipse ((float) k * p, geometry.top + (float) r * p, d, d);

    const auto glow = colour.withAlpha ((juce::uint8) 0x21);
    const auto core = getLitColour (colour);
    int index = 0;

    for (auto character : text)
    {
        const auto glyph = glyphFor (character);
        for (int r = 0; r < glyphRows; ++r)
            for (int column = 0; column < glyphColumns; ++column)
                if (glyph.isLit (r, column))
                {
                    const float x = geometry.left + (float) (advance * index + column) * p;
                    const float y = geometry.top + (float) r * p;
                    g.setColour (glow);
                    g.fillEllipse (x - 0.2f * p, y - 0.2f * p, d + 0.4f * p, d + 0.4f * p);
                    g.setColour (core);
                    g.fillEllipse (x, y, d, d);
                }
        ++index;
    }
}
} // namespace velmor::bus
