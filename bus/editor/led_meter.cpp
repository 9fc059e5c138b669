/*
 * Turns per-channel level readings into the look of a two-column LED meter and paints it.
 * stepMeterBallistics smooths raw peak and RMS readings into a BusMeterState and keeps a decaying
 * hold for each channel. getLedMeterLook maps those smoothed values through levelToMeterFraction's
 * -60 to 0 dB scale into segment counts and a hold index. drawLedMeter then paints each column
 * from the off and lit images, with a gold hold marker. The expected order per frame is step, then
 * look, then draw.
 */
#include "velmor/bus/editor/led_meter.h"

#include "velmor/kit/design/kit_colours.h"

#include <cmath>

namespace velmor::bus
{
// Each call moves every smoothed value a fixed share of the way toward the new reading: 32% for
// peaks and 12% for RMS, so RMS settles more slowly. A hold loses 1.5% per call but never falls
// below the current smoothed peak. For example, hold 1.0 with peak 0.5 becomes 0.985.
void stepMeterBallistics (BusMeterState& state, const std::array<float, 2>& inputPeak, const std::array<float, 2>& inputRms,
                          const std::array<float, 2>& outputPeak, const std::array<float, 2>& outputRms)
{
    for (size_t c = 0; c < 2; ++c)
    {
        state.inputPeak[c] += (inputPeak[c] - state.inputPeak[c]) * 0.32f;
        state.inputRms[c] += (inputRms[c] - state.inputRms[c]) * 0.12f;
        state.outputPeak[c] += (outputPeak[c] - state.outputPeak[c]) * 0.32f;
        state.outputRms[c] += (outputRms[c] - state.outputRms[c]) * 0.12f;
        state.inputHold[c] = juce::jmax (state.inputHold[c] * 0.985f, state.inputPeak[c]);
        state.outputHold[c] = juce::jmax (state.outputHold[c] * 0.985f, state.outputPeak[c]);
    }
}

// Maps linear amplitude onto 0..1 across -60..0 dB. For example, 0.5 is about -6.02 dB, which
// gives 53.98 / 60 ≈ 0.90. Zero or negative input gives 0, and anything above 1.0 clamps to 1.
float levelToMeterFraction (float level)
{
    // A reading that is not a number shows as silence.
    const float db = level > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
    // An infinite level survives jmax as an infinite dB value; this check turns it into 0 instead
    // of full scale.
    return std::isfinite (db) ? juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) : 0.0f;
}

LedMeterLook getLedMeterLook (const std::array<float, 2>& peak, const std::array<float, 2>& rms, const std::array<float, 2>& hold)
{
    LedMeterLook look;
    for (size_t c = 0; c < 2; ++c)
    {
        // The lit count runs from 0 to ledSegments, and segments with index below it use the lit
        // image.
        look.lit[c] = juce::roundToInt ((float) ledSegments * levelToMeterFraction (peak[c]));
        look.rms[c] = juce::roundToInt ((float) ledSegments * levelToMeterFraction (rms[c]));
        // The hold is a zero-based segment index clamped to 0..ledSegments-1. A hold at or below
        // 0.001 gives -1, which no segment index matches, so no marker is drawn.
        look.hold[c] = hold[c] > 0.001f ? juce::jlimit (0, ledSegments - 1, juce::roundToInt (19.0f * levelToMeterFraction (hold[c])))
                                        : -1;
    }
    return look;
}

void drawLedMeter (juce::Graphics& g, juce::Rectangle<int> area, const LedMeterLook& look, const juce::Image& offImage,
                   const juce::Image& litImage)
{
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();
    // The inner area keeps a 22% margin on each side horizontally and a 7.5% margin at the top and
    // bottom; jmax stops it going negative.
    const float innerW = juce::jmax (w - 0.44f * w, 0.0f), innerH = juce::jmax (h - 0.15f * h, 0.0f);
    const float innerLeft = (float) area.getX() + 0.22f * w;
    const float innerBottom = (float) area.getY() + 0.075f * h + innerH;

    const float columnGap = juce::jmax (0.16f * innerW, 2.0f);
    const float columnWidth = (innerW - columnGap) / 2.0f;
    const float segmentGap = juce::jmax (0.009f * innerH, 1.0f);
    // Divides the inner height into 20 segments separated by 19 gaps, so the stack exactly fills
    // innerH.
    const float segmentHeight = (innerH - 19.0f * segmentGap) / 20.0f;

    for (size_t c = 0; c < 2; ++c)
    {
        const float x = innerLeft + (float) c * (columnWidth + columnGap);

        for (int k = 0; k < ledSegments; ++k)
        {
            // Segments count upward from the bottom: segment 0 has its lower edge on innerBottom,
            // and each later one rises by one height plus one gap.
            const float top = innerBottom - (float) (k + 1) * segmentHeight - (float) k * segmentGap;
            const juce::Rectangle<float> segment (x, top, columnWidth, segmentHeight);
            const auto& image = k < look.lit[c] ? litImage : offImage;

            // When an image is missing, the segment is skipped, and its hold marker is skipped
            // with it.
            if (! image.isValid())
                continue;

            // Segments inside the RMS count draw at 0.48 opacity, lit segments above RMS at 0.98,
            // and unlit segments at 0.72. Opacity goes back to 1 so later fills are not dimmed.
            g.setOpacity (k < look.rms[c] ? 0.48f : (k < look.lit[c] ? 0.98f : 0.72f));
            g.drawImage (image, segment, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);

            if (k == look.hold[c])
            {
                // The marker is inset 6% of the width and 12% of the height inside the segment it
                // sits on.
                const float insetX = juce::jmax (0.0f, 0.06f * columnWidth), insetY = juce::jmax (0.0f, 0.12f * segmentHeight);
                g.setColour (juce::Colour (velmor::PreBusColours::gold).withAlpha ((juce::uint8) 245));
                g.fillRoundedRectangle (segment.reduced (insetX, insetY), 1.0f);
            }
        }
    }
}
} // namespace velmor::bus
