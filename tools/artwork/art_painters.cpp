/*
 * Paints the skeuomorphic hardware look for artwork: procedural brushed and spun metal textures
 * written pixel by pixel, plus vector helpers that draw raised plates, recesses, glass windows,
 * engraved captions, grooves, screws, knob scales and panel shading on a juce::Graphics. The
 * texture functions take every random value from one Noise stream seeded by the caller, in a fixed
 * order, so changing the order of draws changes the pattern a seed gives. The vector helpers build
 * depth by drawing an offset light copy and an offset dark copy around each element, and they save
 * and restore the clip where they narrow it.
 */
#include "art_painters.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/design/kit_fonts.h"

#include <cmath>
#include <vector>

namespace velmor::artwork
{
namespace
{
    inline juce::uint8 toByte (float v) noexcept
    {
        // Maps 0..1 to a byte with rounding and clamps the rest: 0.5 gives 128, 1.2 gives 255 and
        // any negative value gives 0.
        return (juce::uint8) juce::jlimit (0, 255, (int) (v * 255.0f + 0.5f));
    }
} // namespace

void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, const MetalStyle& style, std::uint32_t seed)
{
    // The area is clipped to the image, so callers may pass rectangles that overhang it; the pixel
    // coordinates below are relative to this clipped area.
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readWrite);
    const bool hasAlpha = image.getFormat() == juce::Image::ARGB;
    // Lines run across the brushing and length runs along it: vertical brushing makes each column
    // one line.
    const int lines = style.vertical ? data.width : data.height;
    const int length = style.vertical ? data.height : data.width;

    Noise noise (seed);
    const float sheenPhase = noise.unipolar() * 6.2831853f;
    const float sheenCycles = 1.1f + 0.6f * noise.unipolar();

    // The broad reflection depends only on the position across the brushing,
    // so it is computed once per column.
    std::vector<float> sheen ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // The jmax keeps the divisor at least 1, so a length of 1 does not divide by zero.
        const float t = (float) i / (float) juce::jmax (1, length - 1);
        // The weights 0.65 and 0.35 add to 1, so the sheen never exceeds style.sheen in magnitude.
        sheen[(size_t) i] = style.sheen * (0.65f * std::cos (6.2831853f * sheenCycles * t + sheenPhase)
                                           + 0.35f * std::cos (6.2831853f * 3.7f * t + 1.3f * sheenPhase));
    }

    // A one-pole filter state over lines: each line keeps 55% of the previous line's offset and
    // adds 45% fresh noise.
    float rowCarry = 0.0f;

    for (int line = 0; line < lines; ++line)
    {
        // Neighbouring brush lines are weakly related: fine lines, not noise.
        rowCarry = 0.55f * rowCarry + 0.45f * noise.bipolar();
        const float lineT = (float) line / (float) juce::jmax (1, lines - 1);
        // topLight adds half its value on the first line and removes half on the last; with
        // vertical brushing this gradient runs across columns.
        const float lineBase = style.base + style.rowVariation * rowCarry + style.topLight * (0.5f - lineT);

        // A streak is a slow value drifting along the brushing direction.
        float knotA = noise.bipolar(), knotB = noise.bipolar();
        // Segments last 24 to 203 samples, and the start position is random so streak boundaries
        // do not line up between lines.
        int knotLength = 24 + (int) (noise.next() % 180u), knotPos = (int) (noise.next() % (std::uint32_t) knotLength);

        for (int i = 0; i < length; ++i)
        {
            // The position advances before use; at a segment end the old end value becomes the new
            // start, so the streak stays continuous.
            if (++knotPos >= knotLength)
            {
                knotPos = 0;
                knotA = knotB;
                knotB = noise.bipolar();
                knotLength = 24 + (int) (noise.next() % 180u);
            }

            const float t = (float) knotPos / (float) knotLength;
            // Smoothstep eases into and out of each knot, so the streak has no corner at segment
            // joins.
            const float smoothT = t * t * (3.0f - 2.0f * t);
            const float streak = knotA + (knotB - knotA) * smoothT;
            const float v = lineBase + sheen[(size_t) i] + style.streak * streak + style.grain * noise.bipolar();

            const int x = style.vertical ? line : i;
            const int y = style.vertical ? i : line;
            auto* pixel = data.getPixelPointer (x, y);
            // Coolness tilts the colour towards blue: v = 0.6 with coolness 0.05 gives r, g, b =
            // 145, 153, 161.
            const auto r = toByte (v * (1.0f - style.coolness));
            const auto g = toByte (v);
            const auto b = toByte (v * (1.0f + style.coolness));

            // ARGB and RGB images lay out pixels differently, so the pointer is cast to match the
            // format.
            if (hasAlpha)
                reinterpret_cast<juce::PixelARGB*> (pixel)->setARGB (0xff, r, g, b);
            else
                reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (0xff, r, g, b);
        }
    }
}

juce::Image makeBrushedMetal (int width, int height, const MetalStyle& style, std::uint32_t seed)
{
    // Both sides are at least one pixel, and the image is left uncleared because the fill writes
    // every pixel.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), false);
    fillBrushedMetal (image, image.getBounds(), style, seed);
    return image;
}

void fillSpunMetal (juce::Image& image, juce::Point<float> centre, float radius, float base, float contrast,
                    std::uint32_t seed)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    Noise noise (seed);

    // Concentric turning marks: one value per ring of the lathe.
    std::vector<float> rings ((size_t) radius + 3);
    float carry = 0.0f;
    for (auto& ring : rings)
    {
        // The same half-and-half filter as in fillBrushedMetal, so neighbouring rings are related
        // and read as turning marks rather than speckle.
        carry = 0.5f * carry + 0.5f * noise.bipolar();
        ring = carry;
    }

    const float lightAngle = -2.35f; // upper left
    // The loop covers only the circle's bounding box, one pixel wider on each side, clamped to the
    // image.
    const int x0 = juce::jmax (0, (int) (centre.x - radius - 1)), x1 = juce::jmin (data.width, (int) (centre.x + radius + 2));
    const int y0 = juce::jmax (0, (int) (centre.y - radius - 1)), y1 = juce::jmin (data.height, (int) (centre.y + radius + 2));

    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const float dx = (float) x + 0.5f - centre.x, dy = (float) y + 0.5f - centre.y;
            const float r = std::sqrt (dx * dx + dy * dy);
            // A one-pixel antialiased rim: r = radius gives 0.5 coverage, radius - 0.5 gives full
            // coverage and radius + 0.5 gives none.
            const float coverage = juce::jlimit (0.0f, 1.0f, radius - r + 0.5f);

            // Pixels outside the disc keep their existing contents.
            if (coverage <= 0.0f)
                continue;

            const float theta = std::atan2 (dy, dx);
            // Spun metal shows a bow-tie of highlights across the light direction.
            const float bow = std::cos (2.0f * (theta - lightAngle));
            const float radial = r / radius;
            // The highlight grows from 35% of its strength at the centre to full strength at the
            // rim, while the face darkens slightly towards the edge.
            float v = base + contrast * (0.55f * bow * (0.35f + 0.65f * radial))
                    - 0.06f * radial + 0.018f * rings[(size_t) r] + 0.004f * noise.bipolar();
            v = juce::jlimit (0.0f, 1.0f, v);

            const auto alpha = toByte (coverage);
            juce::PixelARGB p (alpha, toByte (v * 0.99f), toByte (v), toByte (v * 1.01f));
            // The pixel is premultiplied and then written over the old one rather than blended, so
            // rim pixels take partial alpha.
            p.premultiply();
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = p;
        }
}

void drawRaisedPlate (juce::Graphics& g, const juce::Path& shape, const juce::Image& metal, float scale,
                      float shadowStrength)
{
    const auto bounds = shape.getBounds();

    // Contact shadow and a wider soft one: the plate stands off the panel.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f * shadowStrength), juce::roundToInt (6.0f * scale),
                      { 0, juce::roundToInt (2.5f * scale) }).drawForPath (g, shape);
    juce::DropShadow (juce::Colours::black.withAlpha (0.35f * shadowStrength), juce::roundToInt (1.5f * scale),
                      { 0, juce::roundToInt (0.8f * scale) }).drawForPath (g, shape);

    {
        // The saved state ends before the edge strokes, so they are no longer clipped and can
        // spread on both sides of the outline.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        // The metal image is stretched to the path's bounds, whatever its pixel size.
        g.drawImage (metal, bounds, juce::RectanglePlacement::stretchToFit);

        // Convex face: light from above, falling off to the lower edge.
        juce::ColourGradient face (juce::Colours::white.withAlpha (0.10f), bounds.getX(), bounds.getY(),
                                   juce::Colours::black.withAlpha (0.22f), bounds.getX(), bounds.getBottom(), false);
        // The highlight fades out by 45% of the height, and the shading then darkens towards the
        // bottom.
        face.addColour (0.45, juce::Colours::transparentWhite);
        g.setGradientFill (face);
        g.fillPath (shape);
    }

    // Chamfered edges: bright along the top, dark along the bottom.
    juce::ColourGradient edge (juce::Colours::white.withAlpha (0.42f), bounds.getX(), bounds.getY(),
                               juce::Colours::black.withAlpha (0.6f), bounds.getX(), bounds.getBottom(), false);
    edge.addColour (0.5, juce::Colours::white.withAlpha (0.06f));
    g.setGradientFill (edge);
    // A gradient stroke for the chamfer, then a thinner black line over it for the outline; the
    // minimum widths keep both visible at small scales.
    g.strokePath (shape, juce::PathStrokeType (juce::jmax (1.0f, 0.9f * scale)));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (shape, juce::PathStrokeType (juce::jmax (0.6f, 0.3f * scale)));
}

void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, float scale, juce::Colour floor,
                 float depth)
{
    juce::Path shape;
    shape.addRoundedRectangle (area, corner);

    // Lower lip catches the light, the cut itself is dark.
    g.setColour (juce::Colours::white.withAlpha (0.16f * depth));
    // The light lip sits lower and the dark cut higher; the floor fill covers their centres,
    // leaving only the rims outside the shape.
    g.fillRoundedRectangle (area.translated (0.0f, 0.9f * scale).expanded (0.4f * scale), corner);
    g.setColour (juce::Colours::black.withAlpha (0.55f * depth));
    g.fillRoundedRectangle (area.translated (0.0f, -0.5f * scale).expanded (0.3f * scale), corner);

    // The floor is darker at the top, under the upper wall, and brighter at the bottom.
    juce::ColourGradient fill (floor.darker (0.4f), area.getX(), area.getY(), floor.brighter (0.25f), area.getX(),
                               area.getBottom(), false);
    g.setGradientFill (fill);
    g.fillPath (shape);

    // Inner shadow cast by the upper wall.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    juce::Path outside;
    outside.addRectangle (area.expanded (40.0f * scale));
    // With even-odd filling, the large rectangle plus the shape leaves a frame with the shape as a
    // hole, whose shadow falls inward over the edges.
    outside.setUsingNonZeroWinding (false);
    outside.addPath (shape);
    // The 40 * scale margin is far beyond this shadow's blur, so the rectangle's outer edge casts
    // nothing inside the clip; the clip set above stays until the function returns.
    juce::DropShadow (juce::Colours::black.withAlpha (0.75f * depth), juce::roundToInt (4.0f * scale),
                      { 0, juce::roundToInt (1.6f * scale) }).drawForPath (g, outside);
}

void drawGlassWindow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float scale, juce::Colour tint)
{
    // Bezel: a machined frame around the glass.
    const auto bezel = area.expanded (2.2f * scale);
    juce::ColourGradient frame (juce::Colour (0xff8a8f92), bezel.getX(), bezel.getY(), juce::Colour (0xff1b1e20),
                                bezel.getX(), bezel.getBottom(), false);
    frame.addColour (0.5, juce::Colour (0xff44494c));
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), juce::roundToInt (3.0f * scale),
                      { 0, juce::roundToInt (1.2f * scale) }).drawForRectangle (g, bezel.toNearestInt());
    g.setGradientFill (frame);
    // The bezel corner grows by about as much as the frame widens, so the two outlines stay
    // roughly concentric.
    g.fillRoundedRectangle (bezel, corner + 2.0f * scale);

    // The glass is drawn as a full-depth recess with the tint as its floor.
    drawRecess (g, area, corner, scale, tint, 1.0f);

    // A faint reflection across the upper half of the glass.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toNearestInt());
    // The reflection fades to nothing at the vertical centre, so only the upper half is lit.
    juce::ColourGradient reflection (juce::Colours::white.withAlpha (0.07f), area.getX(), area.getY(),
                                     juce::Colours::transparentWhite, area.getX(), area.getCentreY(), false);
    g.setGradientFill (reflection);
    g.fillRoundedRectangle (area.reduced (1.0f * scale), corner);
}

void drawEngravedCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                          float scale, juce::Justification justification, juce::Colour paint, bool bold)
{
    const auto font = makeKitFont (0, height, bold ? juce::Font::bold : juce::Font::plain);
    g.setFont (font);
    const auto box = area.toNearestInt();
    // At least one pixel, so the bevel stays visible at small scales.
    const int offset = juce::jmax (1, juce::roundToInt (0.5f * scale));

    // The lower walls of the cut catch light, the upper ones are in shadow.
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // Light copy below, dark copy above, then the paint on top, with one line of text and
    // squeezing down to 90% width when it does not fit.
    g.drawFittedText (text, box.translated (0, offset), justification, 1, 0.9f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawFittedText (text, box.translated (0, -offset), justification, 1, 0.9f);
    g.setColour (paint.withAlpha (0.93f));
    g.drawFittedText (text, box, justification, 1, 0.9f);
}

void drawGroove (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float scale, float width)
{
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    // The highlight is offset downwards and drawn first, so the dark line covers it except along
    // its lower side.
    g.drawLine ({ from.translated (0.0f, 0.8f * scale), to.translated (0.0f, 0.8f * scale) }, width * scale);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawLine ({ from, to }, width * scale);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), juce::roundToInt (radius * 0.5f),
                      { 0, juce::roundToInt (radius * 0.2f) }).drawForRectangle (g, head.toNearestInt());

    // A radial gradient centred up and to the left of the middle gives the dome a highlight
    // towards the upper left.
    juce::ColourGradient dome (juce::Colour (0xffc4c8ca), centre.x - radius * 0.5f, centre.y - radius * 0.6f,
                               juce::Colour (0xff2a2d2f), centre.x + radius * 0.6f, centre.y + radius, true);
    g.setGradientFill (dome);
    g.fillEllipse (head);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (head, juce::jmax (0.6f, radius * 0.08f));

    // Two slots at right angles form a cross, each with a highlight a little below it before the
    // dark slot.
    for (int i = 0; i < 2; ++i)
    {
        const float a = slotAngle + (float) i * juce::MathConstants<float>::halfPi;
        const juce::Point<float> d (std::cos (a) * radius * 0.62f, std::sin (a) * radius * 0.62f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawLine ({ centre - d + juce::Point<float> (0.0f, radius * 0.1f), centre + d + juce::Point<float> (0.0f, radius * 0.1f) },
                    radius * 0.2f);
        g.setColour (juce::Colour (0xff0d0f10));
        g.drawLine ({ centre - d, centre + d }, radius * 0.2f);
    }
}

void drawKnobScale (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int majorTicks,
                    int minorPerMajor, float scale)
{
    // Example: 11 major ticks with 4 minor per major give 40 steps, 41 ticks in all, and majors at
    // every fourth step. majorTicks must be at least 2 and minorPerMajor at least 1, otherwise a
    // divisor below is zero.
    const int steps = (majorTicks - 1) * minorPerMajor;

    for (int i = 0; i <= steps; ++i)
    {
        const bool major = i % minorPerMajor == 0;
        const float a = design::knobStartAngle + (design::knobEndAngle - design::knobStartAngle) * (float) i / (float) steps;
        // With screen y pointing down, angle 0 points straight up and larger angles turn
        // clockwise.
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        const float r1 = innerRadius;
        // Minor ticks reach only 55% of the way from the inner to the outer radius.
        const float r2 = major ? outerRadius : innerRadius + 0.55f * (outerRadius - innerRadius);
        const auto p1 = centre + dir * r1;
        const auto p2 = centre + dir * r2;
        const float width = (major ? 1.25f : 0.7f) * scale;

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        // A dark copy shifted up by 0.45 * scale is drawn first, so the tick looks cut into the
        // panel.
        g.drawLine ({ p1.translated (0.0f, -0.45f * scale), p2.translated (0.0f, -0.45f * scale) }, width);
        g.setColour (juce::Colour (0xffe8e4d9).withAlpha (major ? 0.85f : 0.55f));
        g.drawLine ({ p1, p2 }, width);
    }
}

void drawRoundShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float spread, float alpha)
{
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (alpha), centre.x, centre.y + spread * 0.25f,
                                 juce::Colours::transparentBlack, centre.x + radius + spread, centre.y + spread * 0.25f, true);
    // The shadow stays solid out to the radius and then fades across the spread: radius 30 with
    // spread 10 holds full alpha to 0.75 of the gradient.
    shadow.addColour (radius / (radius + spread), juce::Colours::black.withAlpha (alpha));
    g.setGradientFill (shadow);
    // The ellipse and the gradient both use the centre moved down by a quarter of the spread, so
    // the shadow falls below the object.
    g.fillEllipse (juce::Rectangle<float> (2.0f * (radius + spread), 2.0f * (radius + spread))
                       .withCentre (centre.translated (0.0f, spread * 0.25f)));
}

void drawPanelLighting (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Light falls from above: the lower part of the panel sits in shade, the
    // corners darker still.
    juce::ColourGradient fall (juce::Colours::white.withAlpha (0.05f), area.getX(), area.getY(),
                               juce::Colours::black.withAlpha (0.22f), area.getX(), area.getBottom(), false);
    fall.addColour (0.4, juce::Colours::transparentBlack);
    g.setGradientFill (fall);
    g.fillRect (area);

    // The gradient's radius is the distance from the centre to a corner, so all four corners reach
    // the full 28%; inside 70% of that distance nothing is darkened.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                   juce::Colours::black.withAlpha (0.28f), area.getX(), area.getY(), true);
    vignette.addColour (0.7, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRect (area);
}
} // namespace velmor::artwork
