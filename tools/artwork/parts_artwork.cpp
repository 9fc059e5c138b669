/*
 * Paints the kit's part pictures offline, each into a fresh transparent ARGB image that the caller
 * receives. Each make function sizes its canvas, lays the geometry out in pixels or as fractions
 * of the canvas, and stacks fills from back to front, so later fills cover earlier ones. Metal
 * surfaces come from makeBrushedMetal with a MetalStyle and a fixed seed for each part and state,
 * so repeated renders use the same seed for the same picture. Switches and keys take an on flag:
 * on draws the face darker and lower, with a turquoise glow on the lamp and caption; off draws a
 * recess and an engraved caption. drawKeyFace paints into a caller's Graphics instead of its own
 * image, and makeServiceFace wraps it.
 */
#include "artwork.h"

#include "art_painters.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/widgets/service_painters.h"

#include <cmath>

namespace velmor::artwork
{
namespace
{
    // Kit palette values wrapped once as juce colours, shared by glows, index lines and the
    // pointer.
    const juce::Colour turquoise (PreBusColours::turquoise);
    const juce::Colour ivory (PreBusColours::ivory);

    // The final true clears the pixels, so anything left unpainted stays fully transparent.
    juce::Image blankArgb (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

    // Paths rather than rectangles, because drawGlow and drawRaisedPlate take shapes.
    juce::Path roundedRect (juce::Rectangle<float> r, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (r, corner);
        return p;
    }

    /** A lit lamp or backlit legend: soft halo, saturated core, hot centre. */
    void drawGlow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius)
    {
        // The shadow has a zero offset, so the halo spreads evenly on all sides; the solid fill
        // then covers its middle. The radius is rounded to whole pixels, so 6.0f gives 6.
        juce::DropShadow (colour.withAlpha (0.85f), juce::roundToInt (radius), {}).drawForPath (g, shape);
        g.setColour (colour);
        g.fillPath (shape);
    }
} // namespace

// Index 0 is the unlit lens and 1 to 3 are lit colours. Indices outside that range are clamped for
// the colour, while on is tested on the raw value: -2 draws unlit and 7 draws as index 3, lit.
juce::Image makeMeterLed (int colourIndex)
{
    // 42x36 leaves a 2 px margin around the 38x32 lens for the 1.5 px bezel.
    auto image = blankArgb (42, 36);
    juce::Graphics g (image);
    const juce::Rectangle<float> lens (2.0f, 2.0f, 38.0f, 32.0f);

    static const juce::Colour lit[] = { juce::Colour (0xff1b2320), juce::Colour (0xff34e06a), juce::Colour (0xffffb627),
                                        juce::Colour (0xffff3b30) };
    const auto colour = lit[juce::jlimit (0, 3, colourIndex)];
    const bool on = colourIndex > 0;

    // The bezel goes first, 1.5 px outside the lens, so the lens fill covers its centre and leaves
    // only a dark rim.
    g.setColour (juce::Colour (0xff050607));
    g.fillRoundedRectangle (lens.expanded (1.5f), 5.0f);

    // A radial gradient centred 8 px below the lens top makes the upper part lighter; lit lamps
    // use stronger contrast (0.35/0.45 against 0.25/0.5).
    juce::ColourGradient body (on ? colour.brighter (0.35f) : colour.brighter (0.25f), lens.getCentreX(), lens.getY() + 8.0f,
                               on ? colour.darker (0.45f) : colour.darker (0.5f), lens.getCentreX(), lens.getBottom() + 6.0f, true);
    g.setGradientFill (body);
    g.fillRoundedRectangle (lens, 4.0f);

    if (on)
    {
        // Only a lit lamp gets this hot spot: white at the centre, fading to transparent 16 px
        // out.
        juce::ColourGradient core (juce::Colours::white.withAlpha (0.55f), lens.getCentreX(), lens.getCentreY(),
                                   colour.withAlpha (0.0f), lens.getCentreX() + 16.0f, lens.getCentreY(), true);
        g.setGradientFill (core);
        g.fillRoundedRectangle (lens.reduced (4.0f), 3.0f);
    }

    // Specular strip of the lens.
    juce::ColourGradient specular (juce::Colours::white.withAlpha (on ? 0.5f : 0.18f), 0.0f, lens.getY(),
                               juce::Colours::transparentWhite, 0.0f, lens.getY() + 12.0f, false);
    g.setGradientFill (specular);
    // The strip is 12 px tall and inset 3 px from the sides, so the vertical gradient fades out
    // exactly at its bottom edge; the x coordinates are irrelevant to a vertical gradient.
    g.fillRoundedRectangle (lens.reduced (3.0f, 1.5f).withHeight (12.0f), 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The outline is drawn last so it sits over every fill.
    g.drawRoundedRectangle (lens, 4.0f, 1.2f);
    return image;
}

juce::Image makeSignature()
{
    auto image = blankArgb (569, 626);
    juce::Graphics g (image);
    // All coordinates are fractions of w and h, which must equal the canvas size passed to
    // blankArgb.
    const float w = 569.0f, h = 626.0f;

    // A heraldic shield with a cut monogram: it reads at 40 px and carries the
    // tint overlays the editors lay on it.
    juce::Path shield;
    // The four curves run clockwise from the top centre and mirror each other about w * 0.5 (0.68
    // against 0.32, 0.97 against 0.03), so the shield is symmetric.
    shield.startNewSubPath (w * 0.5f, h * 0.02f);
    shield.cubicTo (w * 0.68f, h * 0.09f, w * 0.86f, h * 0.1f, w * 0.97f, h * 0.08f);
    shield.cubicTo (w * 0.99f, h * 0.45f, w * 0.9f, h * 0.78f, w * 0.5f, h * 0.98f);
    shield.cubicTo (w * 0.1f, h * 0.78f, w * 0.01f, h * 0.45f, w * 0.03f, h * 0.08f);
    shield.cubicTo (w * 0.14f, h * 0.1f, w * 0.32f, h * 0.09f, w * 0.5f, h * 0.02f);
    shield.closeSubPath();

    // A rim, then the field inside it, then the monogram in the field.
    juce::Path field (shield);
    // Scaling about (w/2, 0.46h) shrinks the shield toward its middle: the top point at 0.02h
    // moves to 0.46h - 0.86 * 0.44h, about 0.082h. The band between the two outlines becomes the
    // rim.
    field.applyTransform (juce::AffineTransform::scale (0.84f, 0.86f, w * 0.5f, h * 0.46f));

    juce::Path rim (shield);
    rim.addPath (field);
    // With even-odd filling the region inside both shield and field becomes a hole, so only the
    // ring between them is painted.
    rim.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::white);
    g.fillPath (rim);

    // Monogram: a band across the top of the field (the heraldic chief) over
    // a tall V.
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // At 22% white the field reads as a pale ground under the solid monogram.
    g.fillPath (field);

    juce::Path chief;
    // The band spans the full width, from 0.17h to 0.24h; the clip below trims it to the field's
    // outline.
    chief.addRectangle (0.0f, h * 0.17f, w, h * 0.07f);
    {
        // Restoring the state when the block ends drops the field clip, so the vee and any later
        // drawing are not clipped.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (field);
        g.setColour (juce::Colours::white);
        g.fillPath (chief);
    }

    juce::Path vee;
    // One closed polygon: two top arms at 0.31h, an inner notch down to 0.66h, and a flat foot
    // from 0.44w to 0.56w at 0.84h.
    vee.startNewSubPath (w * 0.22f, h * 0.31f);
    vee.lineTo (w * 0.37f, h * 0.31f);
    vee.lineTo (w * 0.5f, h * 0.66f);
    vee.lineTo (w * 0.63f, h * 0.31f);
    vee.lineTo (w * 0.78f, h * 0.31f);
    vee.lineTo (w * 0.56f, h * 0.84f);
    vee.lineTo (w * 0.44f, h * 0.84f);
    vee.closeSubPath();
    g.setColour (juce::Colours::white);
    g.fillPath (vee);
    return image;
}

// Draws into the caller's context at face. Sizes follow the face height, and scale multiplies
// pixel widths and offsets: a face 100 px high gets a 12 px corner and a 4.5 px plate inset. The
// seed selects the metal texture, and the three options add a lamp well, a top slot and an
// engraved caption.
void drawKeyFace (juce::Graphics& g, juce::Rectangle<float> face, float scale, unsigned seed, const juce::String& caption,
                  bool lampWell, bool topSlot)
{
    const float corner = face.getHeight() * 0.12f;
    const auto plate = face.reduced (face.getHeight() * 0.045f);
    MetalStyle style;
    style.base = 0.42f;
    style.sheen = 0.04f;
    style.topLight = 0.08f;
    // The texture is sized to the plate, rounded to whole pixels.
    const auto metal = makeBrushedMetal (juce::roundToInt (plate.getWidth()), juce::roundToInt (plate.getHeight()), style, seed);
    drawRaisedPlate (g, roundedRect (plate, corner), metal, scale);

    // A second, inner chamfer line makes the key read as machined, not printed.
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.drawRoundedRectangle (plate.reduced (face.getHeight() * 0.06f), corner * 0.7f, juce::jmax (0.5f, 0.35f * scale));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (plate.reduced (face.getHeight() * 0.06f).translated (0.0f, 0.4f * scale), corner * 0.7f,
                            juce::jmax (0.5f, 0.35f * scale));

    if (lampWell)
    {
        // The lamp well is the recess grown by 28% of the lamp width around the lamp area.
        const auto lamp = getServiceLampArea (face, { 0.0163f * face.getWidth(), 0.0035f * face.getHeight() });
        drawRecess (g, lamp.expanded (lamp.getWidth() * 0.28f), lamp.getWidth() * 0.18f, scale,
                    juce::Colour (0xff0a1416));
        // The unlit lamp glass: dark turquoise, so the lit lamp reads as the same part.
        g.setColour (turquoise.darker (2.6f).withAlpha (0.9f));
        g.fillRoundedRectangle (lamp, lamp.getWidth() * 0.1f);
    }

    if (topSlot)
    {
        // The slot starts at 33% of the width and is 34% wide, so it is centred. Height is
        // max(5.5% of face height, 3 * scale) + scale: a 100 px face at scale 4 gives max(5.5, 12)
        // + 4 = 16.
        const juce::Rectangle<float> slot (face.getX() + 0.33f * face.getWidth(), face.getY() + 1.5f * scale,
                                           0.34f * face.getWidth(), juce::jmax (0.055f * face.getHeight(), 3.0f * scale) + 1.0f * scale);
        drawRecess (g, slot, 1.5f * scale, scale, juce::Colour (0xff081012));
    }

    if (caption.isNotEmpty())
    {
        // With a top slot the caption area loses its top 12% so the text clears the slot. Text is
        // 30% of the face height, with 6% of the width kept clear on each side.
        const auto area = topSlot ? face.withTrimmedTop (face.getHeight() * 0.12f) : face;
        drawEngravedCaption (g, caption, area.reduced (face.getWidth() * 0.06f, 0.0f), face.getHeight() * 0.3f, scale);
    }
}

juce::Image makeServiceFace()
{
    auto image = blankArgb (design::serviceFaceWidth, design::serviceFaceHeight);
    juce::Graphics g (image);
    // Scale 4 with the lamp well and no top slot; the empty caption skips the engraved text.
    drawKeyFace (g, image.getBounds().toFloat(), 4.0f, 0x5e1f0cu, {}, true);
    return image;
}

juce::Image makeKnobBody (int size, bool large)
{
    auto image = blankArgb (size, size);
    juce::Graphics g (image);
    const float c = (float) size / 2.0f;
    const float body = (float) size * 0.43f;
    const juce::Point<float> centre (c, c);

    // Cast shadow on the panel, then the knurled skirt.
    drawRoundShadow (g, centre.translated (0.0f, size * 0.02f), body * 0.96f, size * 0.06f, 0.75f);

    // Radial gradient from light upper left to dark lower right.
    juce::ColourGradient skirt (juce::Colour (0xff3c4043), c - body * 0.6f, c - body * 0.8f, juce::Colour (0xff0b0c0d),
                                c + body * 0.5f, c + body, true);
    g.setGradientFill (skirt);
    g.fillEllipse (juce::Rectangle<float> (2 * body, 2 * body).withCentre (centre));

    // Each ridge is a light stroke and a dark stroke 0.03 rad further round, between 86% and 99.5%
    // of the body radius.
    const int ridges = large ? 72 : 60;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        // With the direction (sin a, -cos a), a = 0 points up; the light term peaks at a = -0.8
        // rad (upper left), so ridge alpha runs from 0.05 to 0.21.
        const float light = 0.5f + 0.5f * std::cos (a + 0.8f);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.16f * light));
        g.drawLine ({ centre + dir * (body * 0.86f), centre + dir * (body * 0.995f) }, size * 0.006f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        const juce::Point<float> dir2 (std::sin (a + 0.03f), -std::cos (a + 0.03f));
        g.drawLine ({ centre + dir2 * (body * 0.86f), centre + dir2 * (body * 0.995f) }, size * 0.005f);
    }

    // Bevel ring between skirt and cap.
    const float capRadius = body * (large ? 0.8f : 0.78f);
    juce::ColourGradient bevel (juce::Colour (0xffdadcdc), c - capRadius, c - capRadius, juce::Colour (0xff16181a),
                                c + capRadius * 0.7f, c + capRadius, false);
    g.setGradientFill (bevel);
    // The bevel is 6% larger than the cap, so once the cap covers it only a thin ring shows.
    g.fillEllipse (juce::Rectangle<float> (2 * capRadius * 1.06f, 2 * capRadius * 1.06f).withCentre (centre));

    // Spun aluminium cap.
    auto cap = blankArgb (size, size);
    // Large and small knobs use different seeds.
    fillSpunMetal (cap, centre, capRadius, large ? 0.56f : 0.5f, 0.3f, large ? 0x4b1du : 0x9a7cu);
    g.drawImageAt (cap, 0, 0);

    // Cap edge: a fine dark line and a soft top highlight.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (juce::Rectangle<float> (2 * capRadius, 2 * capRadius).withCentre (centre), size * 0.004f);
    // Linear gloss from the cap top down to the centre, fading to transparent.
    juce::ColourGradient gloss (juce::Colours::white.withAlpha (0.16f), c, c - capRadius, juce::Colours::transparentWhite,
                                c, c, false);
    g.setGradientFill (gloss);
    g.fillEllipse (juce::Rectangle<float> (2 * capRadius, 2 * capRadius).withCentre (centre));

    // Centre dimple where the lathe stopped.
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawEllipse (juce::Rectangle<float> (capRadius * 0.16f, capRadius * 0.16f).withCentre (centre), size * 0.003f);
    return image;
}

// A separate transparent overlay. Its size fractions (0.43 body, 0.8 or 0.78 cap) must stay equal
// to makeKnobBody's, so the line lands on the cap and the dot on the skirt.
juce::Image makeKnobPointer (int size, bool large)
{
    auto image = blankArgb (size, size);
    juce::Graphics g (image);
    const float c = (float) size / 2.0f;
    const float body = (float) size * 0.43f;
    const float capRadius = body * (large ? 0.8f : 0.78f);

    // A filled engraved line on the cap, at twelve o'clock, and a lit index
    // dot on the skirt that keeps its colour under every metal set.
    const juce::Rectangle<float> line (c - size * 0.009f, c - capRadius * 0.93f, size * 0.018f, capRadius * 0.55f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (line.expanded (size * 0.004f), size * 0.006f);
    g.setColour (ivory);
    g.fillRoundedRectangle (line, size * 0.006f);

    juce::Path dot;
    const float dotRadius = size * 0.014f;
    // The dot sits 92.5% of the body radius above the centre, inside the ridge band (86% to
    // 99.5%).
    dot.addEllipse (juce::Rectangle<float> (2 * dotRadius, 2 * dotRadius).withCentre ({ c, c - body * 0.925f }));
    drawGlow (g, dot, turquoise, size * 0.02f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // A highlight half the dot's diameter, nudged slightly up and left.
    g.fillEllipse (juce::Rectangle<float> (dotRadius, dotRadius).withCentre ({ c - dotRadius * 0.2f, c - body * 0.925f - dotRadius * 0.2f }));
    return image;
}

juce::Image makeSliderCap (bool mix)
{
    auto image = blankArgb (216, 246);
    juce::Graphics g (image);
    // 156x196 on a 216x246 canvas leaves 30 px on each side, 24 px above and 26 px below.
    const juce::Rectangle<float> cap (30.0f, 24.0f, 156.0f, 196.0f);
    const auto shape = roundedRect (cap, 18.0f);

    MetalStyle style;
    // mix changes only the metal base and seed.
    style.base = mix ? 0.5f : 0.46f;
    style.topLight = 0.12f;
    style.vertical = true;
    const auto metal = makeBrushedMetal ((int) cap.getWidth(), (int) cap.getHeight(), style, mix ? 0xca9u : 0xca7u);
    drawRaisedPlate (g, shape, metal, 4.0f, 1.4f);

    // Grip ridges across the cap, and the centre index that marks the value.
    for (int i = 0; i < 7; ++i)
    {
        // Ridges fall at y = 60, 80, …, 180 and the centre is 122, so only y = 120 lies within 14
        // px and is skipped: six grooves are drawn.
        const float y = cap.getY() + 36.0f + (float) i * 20.0f;
        if (std::abs (y - cap.getCentreY()) < 14.0f)
            continue;
        drawGroove (g, { cap.getX() + 18.0f, y }, { cap.getRight() - 18.0f, y }, 4.0f, 0.8f);
    }

    // The index runs the cap's height less 10 px at each end, over the grooves.
    const juce::Rectangle<float> index (cap.getCentreX() - 5.0f, cap.getY() + 10.0f, 10.0f, cap.getHeight() - 20.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (index.expanded (2.0f), 4.0f);
    g.setColour (ivory);
    g.fillRoundedRectangle (index, 4.0f);
    return image;
}

juce::Image makeLitTrack (int width)
{
    auto image = blankArgb (width, 32);
    juce::Graphics g (image);
    // The bar is width - 8 wide and 10 px tall, centred in the fixed 32 px height.
    const juce::Rectangle<float> bar (4.0f, 11.0f, (float) width - 8.0f, 10.0f);
    drawGlow (g, roundedRect (bar, 5.0f), turquoise.withAlpha (0.95f), 6.0f);

    // Vertical gradient, bright at the top and darker at the bottom, inside the glow.
    juce::ColourGradient core (turquoise.brighter (0.8f), 0.0f, bar.getY(), turquoise.darker (0.2f), 0.0f, bar.getBottom(), false);
    g.setGradientFill (core);
    g.fillRoundedRectangle (bar.reduced (0.0f, 1.5f), 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    // A 2 px highlight starting 3.5 px below the bar top.
    g.fillRoundedRectangle (bar.reduced (3.0f, 3.5f).withHeight (2.0f), 1.0f);
    return image;
}

juce::Image makeValueHousing()
{
    auto image = blankArgb (325, 115);
    juce::Graphics g (image);
    // The editor uses the pixels (18, 31, 289, 79): the bezel and its window.
    const juce::Rectangle<float> used (18.0f, 31.0f, 289.0f, 79.0f);
    // Only the glass window is drawn, 10 px inside the used area, at (28, 41, 269, 59).
    drawGlassWindow (g, used.reduced (10.0f), 8.0f, 3.2f, juce::Colour (0xff07110f));
    return image;
}

juce::Image makeLowCutSwitch (bool on)
{
    auto image = blankArgb (118, 122);
    juce::Graphics g (image);
    const juce::Rectangle<float> bezel (9.0f, 9.0f, 100.0f, 104.0f);

    MetalStyle style;
    style.base = 0.4f;
    drawRaisedPlate (g, roundedRect (bezel, 14.0f), makeBrushedMetal (100, 104, style, 0x10c7u), 3.0f);

    const auto centre = bezel.getCentre();
    const float r = 30.0f;
    // The recess radius is 6 px larger than the button's.
    drawRecess (g, juce::Rectangle<float> (2 * (r + 6), 2 * (r + 6)).withCentre (centre), r + 6, 3.0f);

    juce::Path button;
    // The on button sits 1.5 px lower so it reads as pressed.
    button.addEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (centre.translated (0.0f, on ? 1.5f : 0.0f)));

    if (on)
    {
        drawGlow (g, button, turquoise, 10.0f);
        juce::ColourGradient lens (juce::Colours::white.withAlpha (0.85f), centre.x - 8, centre.y - 10, turquoise.withAlpha (0.0f),
                                   centre.x + r, centre.y + r, true);
        g.setGradientFill (lens);
        g.fillPath (button);
    }
    else
    {
        juce::ColourGradient lens (juce::Colour (0xff2d3a3a), centre.x - 10, centre.y - 12, juce::Colour (0xff060909),
                                   centre.x + r, centre.y + r, true);
        g.setGradientFill (lens);
        g.fillPath (button);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        // The unlit button gets a faint highlight above its centre.
        g.fillEllipse (juce::Rectangle<float> (r, r * 0.5f).withCentre (centre.translated (-4.0f, -r * 0.45f)));
    }

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The outline is stroked in both states, over the lens.
    g.strokePath (button, juce::PathStrokeType (1.6f));
    return image;
}

juce::Image makeSlopeSwitch (int slope, bool on)
{
    auto image = blankArgb (101, 97);
    juce::Graphics g (image);
    const juce::Rectangle<float> key (8.0f, 8.0f, 85.0f, 81.0f);

    MetalStyle style;
    // The on key is darker, 1.5 px lower, and gets a different last argument to drawRaisedPlate.
    // slope both clamps the caption index and offsets the seed.
    style.base = on ? 0.36f : 0.44f;
    style.topLight = 0.1f;
    drawRaisedPlate (g, roundedRect (key.translated (0.0f, on ? 1.5f : 0.0f), 10.0f),
                     makeBrushedMetal (85, 81, style, 0x51u + (unsigned) slope), 2.8f, on ? 0.6f : 1.0f);

    const auto caption = juce::String (design::pre::slopeCaptions[(size_t) juce::jlimit (0, 2, slope)]);
    const auto textArea = key.reduced (6.0f, 14.0f).translated (0.0f, on ? 5.5f : 4.0f);
    // Slope index 2 uses 30 px text, the others 36 px.
    const float height = slope == 2 ? 30.0f : 36.0f;

    // Lamp slot along the top edge.
    const juce::Rectangle<float> slot (key.getCentreX() - 18.0f, key.getY() + 8.0f, 36.0f, 6.0f);
    if (on)
    {
        drawGlow (g, roundedRect (slot.translated (0.0f, 1.5f), 3.0f), turquoise, 6.0f);
        // The lit caption becomes a Path so drawGlow can fill it; it is fitted on one line, with
        // glyphs squeezed to no less than 0.9 of their width.
        g.setFont (makeKitFont (0, height, juce::Font::bold));
        juce::Path text;
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (g.getCurrentFont(), caption, textArea.getX(), textArea.getY(), textArea.getWidth(),
                              textArea.getHeight(), juce::Justification::centred, 1, 0.9f);
        glyphs.createPath (text);
        drawGlow (g, text, turquoise.brighter (0.3f), 5.0f);
    }
    else
    {
        drawRecess (g, slot, 3.0f, 2.0f, juce::Colour (0xff0a1214));
        drawEngravedCaption (g, caption, textArea, height, 2.8f);
    }

    return image;
}

juce::Image makeCircuitKey (int circuit, bool on)
{
    auto image = blankArgb (246, 205);
    juce::Graphics g (image);
    const juce::Rectangle<float> key (14.0f, 12.0f, 218.0f, 180.0f);
    // The on key is moved 3 px down; the slot and text follow face, so they move with it.
    const auto face = key.translated (0.0f, on ? 3.0f : 0.0f);

    MetalStyle style;
    style.base = on ? 0.33f : 0.43f;
    style.topLight = 0.1f;
    drawRaisedPlate (g, roundedRect (face, 20.0f), makeBrushedMetal (218, 180, style, 0xc1c0u + (unsigned) circuit),
                     3.2f, on ? 0.55f : 1.1f);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRoundedRectangle (face.reduced (10.0f), 14.0f, 1.4f);

    // circuit is not clamped here; it indexes circuitCaptions directly and also offsets the seed.
    const auto caption = juce::String (design::pre::circuitCaptions.at ((size_t) circuit));
    const juce::Rectangle<float> slot (face.getCentreX() - 44.0f, face.getY() + 20.0f, 88.0f, 12.0f);
    const auto textArea = face.reduced (16.0f, 0.0f).withTrimmedTop (44.0f).withTrimmedBottom (22.0f);
    // Captions longer than two characters get 68 px text instead of 80.
    const float height = caption.length() > 2 ? 68.0f : 80.0f;

    if (on)
    {
        drawGlow (g, roundedRect (slot, 6.0f), turquoise, 10.0f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        // A white bar inset 8 x 3.5 px gives the lit slot a bright centre.
        g.fillRoundedRectangle (slot.reduced (8.0f, 3.5f), 2.0f);

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (makeKitFont (0, height, juce::Font::bold), caption, textArea.getX(), textArea.getY(),
                              textArea.getWidth(), textArea.getHeight(), juce::Justification::centred, 1, 0.9f);
        juce::Path text;
        glyphs.createPath (text);
        drawGlow (g, text, turquoise.brighter (0.25f), 9.0f);
    }
    else
    {
        drawRecess (g, slot, 6.0f, 3.0f, juce::Colour (0xff0a1416));
        drawEngravedCaption (g, caption, textArea, height, 3.2f);
    }

    return image;
}
} // namespace velmor::artwork
