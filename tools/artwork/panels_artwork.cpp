/*
 * Draws the full-window background pictures: the preamp surface and details page, the header
 * overlay and the mix-bus surface and options bay. Each picture builds a Canvas for one interface
 * size and usually lays a brushed panel base first. Recesses, knob scales, meter glass and
 * engraved captions are then cut on top at positions from the design geometry, given in design
 * units that Canvas converts to picture pixels. The header overlay and the bus surface's controls
 * take positions in window pixels from per-size layout tables instead, scaled by the picture
 * scale. Every seed is a fixed constant plus the size index, so a picture always has the same
 * pixels.
 */
#include "artwork.h"

#include "art_painters.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/kit_colours.h"

#include <cmath>

namespace velmor::artwork
{
namespace
{
    /** Captions of the bottom control row sit below the slider caps' reach. */
    constexpr float bottomCaptionY = 482.0f;

    /** Drawing of one full-window picture: design units to picture pixels. */
    struct Canvas
    {
        juce::Image image;
        // For example, a window twice the design width with a picture scale of 2 gives k = 4.
        float k; // picture pixels per design unit
        int sizeIndex;

        // The last constructor argument clears only alpha images, so ARGB canvases start
        // transparent while RGB canvases start uninitialised and must be painted over completely.
        Canvas (int index, bool alpha, float designToWindow)
            : image (alpha ? juce::Image::ARGB : juce::Image::RGB, design::windowWidths[(size_t) index] * design::pictureScale,
                     design::windowHeights[(size_t) index] * design::pictureScale, alpha),
              k (designToWindow * (float) design::pictureScale),
              sizeIndex (index)
        {
        }

        // Overloads that turn design units into picture pixels by multiplying every coordinate by
        // k.
        juce::Rectangle<float> r (const design::Rect& d) const { return { d.x * k, d.y * k, d.w * k, d.h * k }; }
        juce::Rectangle<float> r (float x, float y, float w, float h) const { return { x * k, y * k, w * k, h * k }; }
        juce::Point<float> p (float x, float y) const { return { x * k, y * k }; }
        float u (float v) const { return v * k; }
    };

    Canvas makeCanvas (int sizeIndex, bool alpha)
    {
        // The design-to-window factor is the window width over the design width, so the same
        // design coordinates fill every interface size.
        return Canvas (sizeIndex, alpha, (float) design::windowWidths[(size_t) sizeIndex] / design::designWidth);
    }

    MetalStyle panelMetal()
    {
        MetalStyle style;
        style.base = 0.34f;
        return style;
    }

    /** Brushed panel over the whole picture, a darker header band, light fall-off and screws. */
    void paintPanelBase (Canvas& c, juce::Graphics& g, unsigned seed)
    {
        // Fills the whole picture first, which RGB canvases need because they are not cleared.
        fillBrushedMetal (c.image, c.image.getBounds(), panelMetal(), seed);

        MetalStyle header = panelMetal();
        header.base = 0.26f;
        // The header band is darker, and the altered seed keeps its grain from copying the panel
        // below.
        fillBrushedMetal (c.image, c.r (0, 0, design::designWidth, design::headerStripHeight).toNearestInt(), header, seed ^ 0x77u);

        // Lighting comes after both metal fills so it shades the panel and the band together.
        drawPanelLighting (g, c.image.getBounds().toFloat());
        drawGroove (g, c.p (0, design::headerStripHeight), c.p (design::designWidth, design::headerStripHeight), c.k / 2.0f, 1.6f);

        // Clear of the version text in the lower right corner.
        for (auto [x, y] : { std::pair { 15.0f, 112.0f }, std::pair { 1041.0f, 112.0f }, std::pair { 15.0f, 462.0f },
                             std::pair { 1041.0f, 462.0f } })
            drawScrew (g, c.p (x, y), c.u (5.0f), 0.35f + x * 0.001f + y * 0.002f);
    }

    void paintKnobScale (Canvas& c, juce::Graphics& g, design::Point centre, float bodyRadius, const juce::String& caption,
                         float captionGap)
    {
        const auto pc = c.p (centre.x, centre.y);
        // The recess is 6 design units wider than the knob body and fully rounded, so it forms a
        // round well around the knob.
        drawRecess (g, juce::Rectangle<float> (c.u (2 * bodyRadius + 6), c.u (2 * bodyRadius + 6)).withCentre (pc),
                    c.u (bodyRadius + 3), c.k / 2.0f, juce::Colour (0xff0e1113), 0.8f);
        // Ring from 5.5 to 12 units outside the body: 11 major ticks with 2 minor ticks between
        // each pair.
        drawKnobScale (g, pc, c.u (bodyRadius + 5.5f), c.u (bodyRadius + 12.0f), 11, 2, c.k / 2.0f);

        // Knobs with a radius over 40 units get taller captions.
        const float captionHeight = bodyRadius > 40.0f ? 15.0f : 12.5f;
        // The caption's bottom sits captionGap above the knob top; for example, centre y 200,
        // radius 50 and gap 17 give top = 200 - 50 - 17 - 15 = 118.
        const float top = centre.y - bodyRadius - captionGap - captionHeight;
        drawEngravedCaption (g, caption, c.r (centre.x - 80.0f, top, 160.0f, captionHeight + 2.0f), c.u (captionHeight), c.k / 2.0f);
    }

    /** An LED meter housing: glass window with dB marks beside the columns. */
    void paintPreMeter (Canvas& c, juce::Graphics& g, const design::Rect& housing, const design::Rect& meter, bool labelsLeft,
                        const juce::String& caption)
    {
        // The glass sits 3 units inside the housing on every side.
        drawGlassWindow (g, c.r (housing.x + 3, housing.y + 3, housing.w - 6, housing.h - 6), c.u (3.0f), c.k / 2.0f);

        // The column spans the meter height minus 37 units, split into 21 gaps (22 LEDs), with the
        // lowest LED 21 units above the meter's bottom.
        const float pitch = (meter.h - 37.0f) / 21.0f;
        const float bottom = meter.y + meter.h - 21.0f;

        for (const auto dB : { 0, -6, -12, -24, -36, -48 })
        {
            // Maps -54..0 dB onto 0..22 lit LEDs; for example, -6 dB gives 48 / 54 × 22 ≈ 19.6,
            // which rounds to 20, and 0 dB lights all 22.
            const int lit = juce::roundToInt ((dB + 54.0f) / 54.0f * 22.0f);
            // The mark is centred on the highest lit LED, 2.5 units down to its middle.
            const float y = bottom - (float) (lit - 1) * pitch + 2.5f;
            // Left labels sit inside the housing's left edge; right labels sit 41.5 units right of
            // the meter columns.
            const float x = labelsLeft ? housing.x + 4.0f : meter.x + 41.5f;
            drawEngravedCaption (g, juce::String (dB), c.r (x, y - 3.5f, 12.0f, 7.0f), c.u (5.6f), c.k / 2.0f,
                                 juce::Justification::centred, juce::Colour (PreBusColours::ivory).withAlpha (0.7f), false);
        }

        drawEngravedCaption (g, caption, c.r (housing.x, housing.bottom() + 1.0f, housing.w, 10.0f), c.u (8.5f), c.k / 2.0f);
    }

    /** dB marks beside a mix-bus side meter, at the segments the editor
        lights for those levels (-60 to 0 dB over 20 segments in the inner
        area, 22 % of the width in from each side and 7.5 % of the height in
        from top and bottom). `meter` is in picture pixels, `unit` picture
        pixels per design unit. */
    void paintBusMeterScale (juce::Graphics& g, juce::Rectangle<float> meter, float unit, bool labelsLeft)
    {
        const float px = (float) design::pictureScale;
        // The lit area is the middle 85 % of the height, so its bottom lies at 92.5 % of the meter
        // height.
        const float innerH = 0.85f * meter.getHeight();
        const float innerBottom = meter.getY() + 0.075f * meter.getHeight() + innerH;
        // The gap is never thinner than one window pixel in picture pixels.
        const float gap = juce::jmax (0.009f * innerH, px);
        // Twenty segments share whatever height the 19 gaps leave.
        const float segment = (innerH - 19.0f * gap) / 20.0f;
        const float margin = 0.22f * meter.getWidth();

        for (const auto dB : { 0, -6, -12, -24, -36, -48 })
        {
            // Maps -60..0 dB onto 0..20 segments; for example, -6 dB gives 54 / 60 × 20 = 18.
            const int lit = juce::roundToInt ((float) (dB + 60) / 60.0f * 20.0f);
            // Centre of segment `lit`, counted from the bottom: 18 gives innerBottom - 17.5
            // segments - 17 gaps.
            const float y = innerBottom - ((float) lit - 0.5f) * segment - (float) (lit - 1) * gap;
            // Right-hand labels are placed in the right margin that the editor leaves beside the
            // segments.
            const float x = labelsLeft ? meter.getX() + 1.5f * unit : meter.getRight() - margin + 0.5f * unit;
            drawEngravedCaption (g, juce::String (dB), { x, y - 3.5f * unit, margin - 2.0f * unit, 7.0f * unit }, 5.6f * unit,
                                 unit / 2.0f, juce::Justification::centred, juce::Colour (PreBusColours::ivory).withAlpha (0.7f),
                                 false);
        }
    }

    void paintSliderGroove (Canvas& c, juce::Graphics& g, float x0, float x1, const juce::String& caption, int ticks)
    {
        // Vertical centre of the slider track; the recess runs 4 units past each end of the travel
        // and is 11 units tall.
        const float cy = design::pre::trackY + design::pre::trackHeight / 2.0f;
        drawRecess (g, c.r (x0 - 4.0f, cy - 5.5f, x1 - x0 + 8.0f, 11.0f), c.u (5.5f), c.k / 2.0f, juce::Colour (0xff070a0b));

        for (int i = 0; i < ticks; ++i)
        {
            // Ticks are spread evenly with one at each end, so ticks must be at least 2; the
            // callers pass 9 and 11.
            const float x = x0 + (x1 - x0) * (float) i / (float) (ticks - 1);
            // Even ticks are longer (13 against 11 units below the centre) so the scale
            // alternates.
            drawGroove (g, c.p (x, cy + 8.5f), c.p (x, cy + (i % 2 == 0 ? 13.0f : 11.0f)), c.k / 2.0f, 1.0f);
        }

        // Every caption of the bottom row shares bottomCaptionY, so they line up.
        drawEngravedCaption (g, caption, c.r (x0, bottomCaptionY, x1 - x0, 12.0f), c.u (10.0f), c.k / 2.0f);
    }
} // namespace

//==============================================================================
juce::Image makePreSurface (int sizeIndex)
{
    using namespace design::pre;
    // An opaque canvas, so paintPanelBase must cover it before anything else is drawn.
    auto c = makeCanvas (sizeIndex, false);
    juce::Graphics g (c.image);
    // Adding the size index gives each interface size its own grain.
    paintPanelBase (c, g, 0x9e3a11u + (unsigned) sizeIndex);

    // CharPointer_UTF8 makes juce::String read the escaped bytes as UTF-8.
    drawEngravedCaption (g, juce::String (juce::CharPointer_UTF8 ("MEASURED PREAMP CHANNEL  \xc2\xb7  NEURAL CORE")), c.r (53, 108, 300, 14), c.u (10.5f), c.k / 2.0f,
                         juce::Justification::centredLeft, juce::Colour (PreBusColours::ivory).withAlpha (0.75f), false);
    // Shallow recess, 2 units larger on every side, behind the status label that the editor fills
    // in.
    drawRecess (g, c.r (statusLabel).expanded (c.u (2.0f)), c.u (4.0f), c.k / 2.0f, juce::Colour (0xff0b1214), 0.7f);

    // Only the input and output knobs are on this page; headroom and texture are on the details
    // page.
    for (int knob : { input, output })
        paintKnobScale (c, g, knobCentres[(size_t) knob], knobDiameter (knob) / 2.0f, knobCaptions[(size_t) knob], 17.0f);

    paintPreMeter (c, g, inputMeterHousing, inputMeter, true, "IN");
    paintPreMeter (c, g, outputMeterHousing, outputMeter, false, "OUT");

    // Circuit bay: the circuit keys sit in one milled pocket, the descriptor
    // window below them.
    const auto bay = circuitKeyBay;
    // One pocket, 7 units larger on every side, holds all the circuit keys.
    drawRecess (g, c.r (bay.x - 7, bay.y - 7, bay.w + 14, bay.h + 14), c.u (8.0f), c.k / 2.0f, juce::Colour (0xff101416));
    drawEngravedCaption (g, "CIRCUIT", c.r (bay.x, bay.y - 21, bay.w, 12), c.u (10.0f), c.k / 2.0f);
    // The descriptor glass is inset 12 units at the sides, 8 at the top and 9 at the bottom.
    drawGlassWindow (g, c.r (circuitDescriptor.x + 12, circuitDescriptor.y + 8, circuitDescriptor.w - 24, circuitDescriptor.h - 17),
                     c.u (4.0f), c.k / 2.0f, juce::Colour (0xff04100f));

    // Bottom control row.
    drawGroove (g, c.p (40, 404), c.p (1016, 404), c.k / 2.0f, 1.2f);
    // Well for the low-cut switch, 3 units larger on every side.
    drawRecess (g, c.r (lowCutSwitch).expanded (c.u (3.0f)), c.u (5.0f), c.k / 2.0f);
    drawEngravedCaption (g, "LOW CUT", c.r (lowCutSwitch.x - 22, bottomCaptionY, lowCutSwitch.w + 44, 12), c.u (10.0f), c.k / 2.0f);
    paintSliderGroove (c, g, lowCutTrackX0, lowCutTrackX1, "FREQUENCY", 9);

    const auto slopes = slopeSwitches[0];
    // A single recess spans all three slope switches, from the first one's left to the third one's
    // right.
    drawRecess (g, c.r (slopes.x - 3, slopes.y - 3, slopeSwitches[2].right() - slopes.x + 6, slopes.h + 6), c.u (5.0f), c.k / 2.0f);
    drawEngravedCaption (g, "SLOPE", c.r (slopes.x, bottomCaptionY, slopeSwitches[2].right() - slopes.x, 12), c.u (10.0f), c.k / 2.0f);

    // Well for the gain-match key; the editor draws the key itself.
    drawRecess (g, c.r (gainMatchKey).expanded (c.u (3.0f)), c.u (6.0f), c.k / 2.0f, juce::Colour (0xff0d1113), 0.8f);
    paintSliderGroove (c, g, mixTrackX0, mixTrackX1, "MIX", 11);
    return c.image;
}

juce::Image makePreDetailsSurface (int sizeIndex)
{
    using namespace design::pre;
    // Same panel base as the surface but with its own seed, so the two pages differ in grain.
    auto c = makeCanvas (sizeIndex, false);
    juce::Graphics g (c.image);
    paintPanelBase (c, g, 0x5d07a1u + (unsigned) sizeIndex);

    for (int knob : { headroom, texture })
    {
        paintKnobScale (c, g, knobCentres[(size_t) knob], knobDiameter (knob) / 2.0f, knobCaptions[(size_t) knob], 16.0f);
        const auto box = readoutBox (knob);
        // The readout well is 1 unit shorter at top and bottom than the readout box.
        drawRecess (g, c.r (box.x, box.y + 1, box.w, box.h - 2), c.u (4.0f), c.k / 2.0f, juce::Colour (0xff0a1012), 0.8f);
    }

    // The settings sit in one pocket between the two knobs; the page writes
    // its own headings into it.
    drawRecess (g, c.r (336, 146, 384, 318), c.u (8.0f), c.k / 2.0f, juce::Colour (0xff161b1e), 0.9f);
    // The same preference-row recess as the options bay, so the row looks alike on both editors.
    drawRecess (g, c.r (design::options::preferenceRow), c.u (6.0f), c.k / 2.0f, juce::Colour (0xff12171a), 0.8f);
    return c.image;
}

// Transparent except for the header strip and the 9-unit shadow below it; the editor lays it over
// a surface.
juce::Image makeHeaderOverlay (int sizeIndex, bool bus)
{
    // Header positions come in pixels of each window width, from the shared
    // header layout table, not scaled from the compact one.
    const auto& layout = getHeaderLayoutTable()[(size_t) sizeIndex];
    // Window pixels per design unit at this size, used together with px to scale painter sizes.
    const float s = (float) layout.width / design::designWidth;
    auto c = makeCanvas (sizeIndex, true);
    juce::Graphics g (c.image);
    const float px = (float) design::pictureScale; // picture pixels per window pixel
    const float stripBottom = c.u (design::headerStripHeight);

    // Shadow the plate throws onto the panel below it.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.55f), 0.0f, stripBottom, juce::Colours::transparentBlack, 0.0f,
                                stripBottom + c.u (9.0f), false);
    g.setGradientFill (shade);
    // The shadow fades from 55 % black at the strip's bottom to transparent 9 units lower.
    g.fillRect (juce::Rectangle<float> (0.0f, stripBottom, (float) c.image.getWidth(), c.u (9.0f)));

    MetalStyle plate;
    plate.base = 0.27f;
    plate.sheen = 0.07f;
    // Metal only over the strip; bus and preamp overlays use different seeds.
    fillBrushedMetal (c.image, juce::Rectangle<int> (0, 0, c.image.getWidth(), juce::roundToInt (stripBottom)), plate,
                      bus ? 0xb05u + (unsigned) sizeIndex : 0x9e5u + (unsigned) sizeIndex);

    {
        // The saved state undoes the clip at the end of the block, so later drawing may reach
        // below the strip.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<int> (0, 0, c.image.getWidth(), juce::roundToInt (stripBottom)));
        juce::ColourGradient light (juce::Colours::white.withAlpha (0.07f), 0.0f, 0.0f, juce::Colours::black.withAlpha (0.18f), 0.0f,
                                    stripBottom, false);
        g.setGradientFill (light);
        // The gradient brightens the strip's top and darkens its bottom, and the clip keeps it off
        // the shadow.
        g.fillRect (c.image.getBounds());
    }

    // Lower edge of the plate: a bright chamfer over a dark step.
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    // A bright line from 1.6 to 1.0 units above the strip's bottom, then a dark step over the last
    // unit.
    g.fillRect (juce::Rectangle<float> (0.0f, stripBottom - c.u (1.6f), (float) c.image.getWidth(), c.u (0.6f)));
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRect (juce::Rectangle<float> (0.0f, stripBottom - c.u (1.0f), (float) c.image.getWidth(), c.u (1.0f)));

    // Branding pocket behind the signature and the product word.
    const auto brand = layout.signatureArea().getUnion (layout.productNameArea()).toFloat() * px;
    // The pocket is the union of the signature and product-name areas, turned from window pixels
    // into picture pixels and widened 6 by 4 scaled units.
    drawRecess (g, brand.expanded (6.0f * s * px, 4.0f * s * px), 7.0f * s * px, s * px, juce::Colour (0xff0c1012), 0.9f);

    // Five uncaptioned key faces with lamp wells, each given its own seed from its index and the
    // size.
    for (int i = 0; i < 5; ++i)
        drawKeyFace (g, layout.key (i).toFloat() * px, s * px, 0x4e1u + (unsigned) (i * 7 + sizeIndex), {}, true);

    // One screw near each end of the header strip, centred vertically.
    for (auto x : { 18.0f, 1038.0f })
        drawScrew (g, c.p (x, design::headerStripHeight / 2.0f), c.u (5.5f), 0.6f + x * 0.001f);

    return c.image;
}

//==============================================================================
juce::Image makeBusSurface (int sizeIndex)
{
    using namespace design::bus;
    const auto& layout = layouts[(size_t) sizeIndex];
    auto c = makeCanvas (sizeIndex, false);
    juce::Graphics g (c.image);
    const float px = (float) design::pictureScale;
    const float s = (float) layout.width / design::designWidth;
    // Turns a rectangle of the size's layout, in window pixels, into picture pixels.
    auto pr = [&] (int index) { const auto r = layout.rects[(size_t) index]; return juce::Rectangle<float> ((float) r.x, (float) r.y, (float) r.w, (float) r.h) * px; };

    paintPanelBase (c, g, 0xb0570u + (unsigned) sizeIndex);

    // The compare strip draws its keys and display; the rail holds them.
    drawRecess (g, c.r (compareStrip.x - 5, compareStrip.y - 4, compareStrip.w + 10, compareStrip.h + 8), c.u (6.0f), c.k / 2.0f,
                juce::Colour (0xff13181b), 0.9f);

    for (int knob = 0; knob < 5; ++knob)
    {
        // knobDiameter is in window pixels at this size; dividing by s gives design units for
        // paintKnobScale.
        const float radius = knobDiameter (knob, sizeIndex) / 2.0f / s; // design units
        // The first and last knobs keep a wider caption gap (17 units) than the middle three (13).
        paintKnobScale (c, g, knobCentres[(size_t) knob], radius, knobCaptions[(size_t) knob], knob == 0 || knob == 4 ? 17.0f : 13.0f);
    }

    for (int meter : { inputMeter, outputMeter })
    {
        // The glass is inset 2 scaled units, but the dB scale is laid against the full meter
        // rectangle.
        drawGlassWindow (g, pr (meter).reduced (2.0f * s * px), 3.0f * s * px, s * px);
        paintBusMeterScale (g, pr (meter), s * px, meter == inputMeter);
        drawEngravedCaption (g, meter == inputMeter ? "IN" : "OUT", pr (meter).withY (pr (meter).getBottom() + 2.0f * s * px)
                                                                        .withHeight (11.0f * s * px),
                             8.5f * s * px, s * px);
    }

    // Four consecutive selector keys from characterFirst, captioned and cut with a top slot.
    for (int i = 0; i < 4; ++i)
        drawKeyFace (g, pr (characterFirst + i), s * px, 0xc4a7u + (unsigned) (i * 3 + sizeIndex), selectorCaptions[(size_t) i],
                     false, true);

    // METER VIEW: face, caption right of its LED, and the LED's housing.
    {
        const auto key = pr (meterView);
        drawKeyFace (g, key, s * px, 0x3e7u + (unsigned) sizeIndex, {}, false);
        // The LED socket sits at fixed fractions of the key face, so it follows the key at every
        // size.
        const juce::Rectangle<float> led (key.getX() + 0.105f * key.getWidth(), key.getY() + 0.415f * key.getHeight(),
                                          0.055f * key.getWidth(), 0.17f * key.getHeight());
        drawRecess (g, led.expanded (led.getWidth() * 0.35f), led.getWidth() * 0.3f, s * px, juce::Colour (0xff0a1416));
        // The caption fills the face right of the LED, trimmed 22 % from the left and 8 % from the
        // right, at 32 % of the key height.
        drawEngravedCaption (g, "METER VIEW", key.withTrimmedLeft (key.getWidth() * 0.22f).withTrimmedRight (key.getWidth() * 0.08f),
                             key.getHeight() * 0.32f, s * px);
    }

    drawRecess (g, pr (gainMatch).expanded (3.0f * s * px), 6.0f * s * px, s * px, juce::Colour (0xff0d1113), 0.8f);

    // Scoreboard well: four cells under one glass.
    {
        const auto board = pr (scoreboard);
        drawGlassWindow (g, board, 5.0f * s * px, s * px, juce::Colour (0xff041012));
        // Four equal cells; the three dividers are put on rounded x positions and cut 14 % short
        // at top and bottom.
        const float cell = board.getWidth() / 4.0f;

        for (int i = 1; i < 4; ++i)
        {
            const float x = board.getX() + std::round ((float) i * cell);
            g.setColour (juce::Colour (0xff53606a).withAlpha (0.45f));
            g.drawLine (x, board.getY() + board.getHeight() * 0.14f, x, board.getBottom() - board.getHeight() * 0.14f, 0.8f * s * px);
        }
    }

    return c.image;
}

juce::Image makeBusOptionsBay()
{
    using namespace design::bus;
    // Always drawn on the studio-size canvas (size index 2).
    auto c = makeCanvas (2, false);
    juce::Graphics g (c.image);
    paintPanelBase (c, g, 0x0b7a5u);

    drawRecess (g, c.r (40, 145, 976, 318), c.u (8.0f), c.k / 2.0f, juce::Colour (0xff161b1e), 0.9f);

    for (int k = 0; k < 4; ++k)
    {
        const auto rotary = optionKnobRotary (k);
        // The body radius is knobBodyFraction of half the rotary's shorter side.
        const float radius = design::knobBodyFraction * juce::jmin (rotary.w, rotary.h) / 2.0f;
        const design::Point centre { rotary.centreX(), rotary.centreY() };
        const auto pc = c.p (centre.x, centre.y);
        drawRecess (g, juce::Rectangle<float> (c.u (2 * radius + 6), c.u (2 * radius + 6)).withCentre (pc), c.u (radius + 3),
                    c.k / 2.0f, juce::Colour (0xff0b0e10), 0.9f);
        // A tighter ring than paintKnobScale's, 4 to 8.5 units outside the body.
        drawKnobScale (g, pc, c.u (radius + 4.0f), c.u (radius + 8.5f), 11, 2, c.k / 2.0f);
        const auto box = optionKnobBounds[(size_t) k];
        // The text-box well is centred under the knob and aligned with the bottom of its bounds.
        drawRecess (g, c.r (box.centreX() - optionKnobTextBoxWidth / 2.0f, box.bottom() - optionKnobTextBoxHeight, optionKnobTextBoxWidth,
                            optionKnobTextBoxHeight),
                    c.u (4.0f), c.k / 2.0f, juce::Colour (0xff09151e), 0.7f);
    }

    // The same preference-row recess as the preamp details page.
    drawRecess (g, c.r (design::options::preferenceRow), c.u (6.0f), c.k / 2.0f, juce::Colour (0xff12171a), 0.8f);
    return c.image;
}
} // namespace velmor::artwork
