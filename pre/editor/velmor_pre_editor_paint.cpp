/*
 * Paints the editor: a cached backdrop of page picture and header overlay, the signature, the
 * branding and the version text, and on the main page only, two LED meters plus a dot-matrix
 * circuit display. The display is drawn in paintOverChildren, above the child controls. The meters
 * and the display draw in design coordinates under a scale transform with the same uniform scale
 * the layout uses. The display cross-fades from previousCircuit to currentCircuit according to
 * circuitFade, which the timer advances: the old name fades out over the first 48 % of the fade
 * and the new one fades in over the last 48 %.
 */
#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/matrix_glyphs.h"
#include "velmor/kit/widgets/service_painters.h"
#include "pre_look_and_feel.h"
#include "pre_palette.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace d = velmor::design;
using velmor::pre::PrePalette;

namespace
{
constexpr const char* versionText = "v1.1.4";

// Hermite smoothstep on a clamped input: 0.25 gives 0.15625, 0.5 gives 0.5, and anything at or
// beyond 1 gives 1.
float smoothStep (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return t * t * (3.0f - 2.0f * t);
}

int widthClass (int width)
{
    // Uses the same thresholds as the layout's width classes; the result indexes the three-entry
    // image arrays.
    return width < 1100 ? 0 : (width < 1500 ? 1 : 2);
}

// The inner area, dot pitch and dot size of the circuit display.
struct MatrixArea
{
    float x0, y0, w0, h0, pitch, dot;

    // Insets are 22 px left and right, 15 px top and 19 px bottom. The pitch is chosen so that 107
    // columns fit the width and 7 rows fit the height. For example, a 258 x 60 area gives w0 214,
    // h0 26, pitch min(2, 3.71) = 2 and dot 1.16.
    explicit MatrixArea (juce::Rectangle<float> r)
        : x0 (r.getX() + 22.0f), y0 (r.getY() + 15.0f), w0 (juce::jmax (0.0f, r.getWidth() - 44.0f)),
          h0 (juce::jmax (0.0f, r.getHeight() - 34.0f)), pitch (juce::jmin (w0 / 107.0f, h0 / 7.0f)),
          dot (juce::jmax (pitch * 0.58f, 1.15f))
    {
    }

    // Centres the 7 rows vertically: they span 6 pitches plus one dot; in the example above the
    // top lands at y0 + 6.42.
    float top() const { return y0 + h0 / 2.0f - (6.0f * pitch + dot) / 2.0f; }
};

void drawDotMatrixText (juce::Graphics& g, const MatrixArea& a, const juce::String& text, float intensity)
{
    // Nothing is drawn at or below 0.001, so a fully faded name costs no drawing.
    if (intensity <= 0.001f || text.isEmpty())
        return;

    const auto turquoise = PrePalette::get().turquoise;
    const int n = text.length();
    // Each character takes 5 dot columns plus 1 gap, and the last gap is dropped, so n characters
    // span 6n - 1 pitches centred in the area; "UNAVAILABLE" spans 65.
    float left = a.x0 + a.w0 / 2.0f - (float) juce::jmax (6 * n - 1, 1) * a.pitch / 2.0f;
    const float top = a.top();
    // At full intensity the halo uses alpha 0.13 and the core 0.94; both scale linearly with
    // intensity.
    const auto glow = turquoise.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.13f * intensity) * 255.0f));
    const auto core = turquoise.brighter (0.28f).withAlpha (
        (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.94f * intensity) * 255.0f));

    for (auto character : text)
    {
        const auto glyph = velmor::getMatrixGlyphForCode (character);
        for (int r = 0; r < 7; ++r)
            for (int t = 0; t < 5; ++t)
                if (glyph.isLit (r, t))
                {
                    const float cx = left + (float) t * a.pitch, cy = top + (float) r * a.pitch;
                    g.setColour (glow);
                    // The halo disc reaches 0.2 pitch beyond the dot on every side, under the
                    // brighter core.
                    g.fillEllipse (cx - 0.2f * a.pitch, cy - 0.2f * a.pitch, a.dot + 0.4f * a.pitch, a.dot + 0.4f * a.pitch);
                    g.setColour (core);
                    g.fillEllipse (cx, cy, a.dot, a.dot);
                }
        left += 6.0f * a.pitch;
    }
}
} // namespace

juce::String VelmorPreAudioProcessorEditor::getCircuitDisplayText (velmor::Circuit circuit) const
{
    // A circuit outside the slot range yields an empty string, which drawDotMatrixText skips.
    if (velmor::circuitSlot (circuit) >= (size_t) velmor::numCircuits)
        return {};
    return isCircuitUnavailable (circuit) ? "UNAVAILABLE" : velmor::definitionOf (circuit).descriptor;
}

void VelmorPreAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // Page picture and header overlay in the colour set, resampled once per
    // size, colour set and page; every frame after that only copies pixels.
    backdrop.draw (g, w, h, tintCache.getColourSet() * 2 + (optionsShown ? 1 : 0), [this] (juce::Graphics& bg, int bw, int bh) {
        bg.fillAll (juce::Colours::black);

        const int k = widthClass (bw);
        const auto& background = optionsShown ? detailsSurfaceImages[(size_t) k] : surfaceImages[(size_t) k];
        if (background.isValid())
            bg.drawImage (tintCache.getTinted (background), { 0.0f, 0.0f, (float) bw, (float) bh },
                          juce::RectanglePlacement::stretchToFit);

        // The overlay is stretched to the full width with a height that keeps its aspect ratio,
        // anchored at the top.
        if (const auto& overlay = headerOverlayImages[(size_t) k]; overlay.isValid())
            bg.drawImage (tintCache.getTinted (overlay),
                          { 0.0f, 0.0f, (float) bw, (float) bw * (float) overlay.getHeight() / (float) overlay.getWidth() },
                          juce::RectanglePlacement::stretchToFit);
    });

    const auto& header = velmor::getHeaderLayout (w);
    // Header items scale with the header's width, not with the uniform page scale.
    const float dScale = (float) header.width / d::designWidth;

    signature.paint (g, header.signatureArea().toFloat(), processorRef.getParameterValue (velmor::pre::ids::alive), clock());
    velmor::drawHeaderBranding (g, w, "PRE");

    g.setColour (PrePalette::get().ivory.withAlpha ((juce::uint8) 0xb8));
    g.setFont (VelmorLookAndFeel::makeReadoutFont (12.0f * dScale, juce::Font::bold));
    // At scale 1 this is a 72 x 16 box, right-aligned, 90 px from the right edge and 23 px from
    // the bottom.
    g.drawText (versionText,
                juce::Rectangle<float> ((float) (w - juce::roundToInt (90.0f * dScale)), (float) (h - juce::roundToInt (23.0f * dScale)),
                                        (float) juce::roundToInt (72.0f * dScale), (float) juce::roundToInt (16.0f * dScale)),
                juce::Justification::centredRight, true);

    // The options page shows no meters.
    if (optionsShown)
        return;

    const float s = juce::jmin ((float) h / d::designHeight, (float) w / d::designWidth);
    // From here on, drawing uses design coordinates.
    g.addTransform (juce::AffineTransform::scale (s));
    drawLedMeter (g, d::pre::inputMeter.toFloat(), meterLevels[0]);
    drawLedMeter (g, d::pre::outputMeter.toFloat(), meterLevels[1]);
}

void VelmorPreAudioProcessorEditor::drawLedMeter (juce::Graphics& g, juce::Rectangle<float> r, float level) const
{
    const float v = juce::jmax (level, 0.000001f);
    const float db = juce::jmax (-100.0f, 20.0f * std::log10 (v));
    // The range -54 to 0 dB maps onto 0 to 22 lit LEDs: -27 dB gives 11, and 0 dB or louder gives
    // 22. Silence is floored at 1e-6 so the log stays finite.
    const int lit = juce::roundToInt (juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * 22.0f);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::roundToInt (r.getX() + 10.0f), juce::roundToInt (r.getY() + 11.0f),
                        juce::roundToInt (r.getWidth() - 20.0f), juce::roundToInt (r.getHeight() - 27.0f));

    // LED j sits j pitches above the bottom row, so j = 0 is lowest and j = 21 is highest.
    const float pitch = (r.getHeight() - 37.0f) / 21.0f;
    const float bottom = r.getY() + r.getHeight() - 21.0f;

    // Both columns show the same level.
    for (float columnX : { 17.0f, 34.0f })
        for (int j = 0; j < 22; ++j)
        {
            // Unlit LEDs use image 0. Lit LEDs 0 to 14 use image 1, 15 to 18 image 2, and 19 to 21
            // image 3.
            const size_t led = j >= lit ? 0 : (j < 15 ? 1 : (j < 19 ? 2 : 3));
            const auto& image = meterLedImages[led];
            if (image.isValid())
                g.drawImage (image, { r.getX() + columnX, bottom - (float) j * pitch, 7.0f, 5.0f },
                             juce::RectanglePlacement::stretchToFit);
        }
}

void VelmorPreAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Visible children marked velmorServiceOverlay are cut out of the clip, so the display is not
    // drawn over them.
    for (auto* child : getChildren())
        if (child->isVisible() && (bool) child->getProperties().getWithDefault ("velmorServiceOverlay", false))
            g.excludeClipRegion (child->getBounds());

    if (optionsShown)
        return;

    const float s = juce::jmin ((float) getHeight() / d::designHeight, (float) getWidth() / d::designWidth);
    g.addTransform (juce::AffineTransform::scale (s));

    drawCircuitDescriptor (g, d::pre::circuitDescriptor.toFloat(), currentCircuit);
}

void VelmorPreAudioProcessorEditor::drawCircuitDescriptor (juce::Graphics& g, juce::Rectangle<float> r, velmor::Circuit circuit) const
{
    const MatrixArea a (r);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::roundToInt (a.x0), juce::roundToInt (a.y0), juce::roundToInt (a.w0), juce::roundToInt (a.h0));

    g.setColour (PrePalette::get().turquoise.withAlpha ((juce::uint8) 0x0b));
    // Faint unlit dots fill the whole inner area; an area of zero size gives pitch 0 and no
    // columns.
    const int columns = a.pitch > 0.0f ? juce::roundToInt (a.w0 / a.pitch) : 0;
    const float top = a.top();
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < columns; ++j)
            g.fillEllipse (a.x0 + (float) j * a.pitch, top + (float) i * a.pitch, a.dot, a.dot);

    // At p = 0.76 the old name is already gone and the new one has intensity smoothStep(0.5) =
    // 0.5. Between 0.48 and 0.52 neither name is lit.
    const float p = juce::jlimit (0.0f, 1.0f, circuitFade);
    const auto old = previousCircuit;
    float intensity = 1.0f;

    // With no circuit change pending, the current name stays at full intensity.
    if (old != circuit)
    {
        drawDotMatrixText (g, a, getCircuitDisplayText (old), 1.0f - smoothStep (p / 0.48f));
        intensity = smoothStep ((p - 0.52f) / 0.48f);
    }

    drawDotMatrixText (g, a, getCircuitDisplayText (circuit), intensity);
}
