/*
 * Builds and paints the four-cell scoreboard below the meters. makeScoreboardCells reads the
 * atomic readings with load() and formats label and value pairs for one of three views.
 * paintScoreboard lays the cells out in four equal columns. meterViewFrom turns the float view
 * parameter into the index that both functions take.
 */
#include "velmor/bus/editor/scoreboard.h"

#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"

#include <cmath>

namespace velmor::bus
{
namespace
{
juce::String withDecimals (float x, int decimals)
{
    return juce::String (x, decimals);
}

// Zero and positive values get an explicit "+", while negatives keep the minus from juce::String.
// For example, 0.5 gives "+0.50".
juce::String formatCorrelation (float x)
{
    return (x >= 0.0f ? "+" : "") + withDecimals (x, 2);
}

// Values at or below -90, and non-finite values, show as "-inf LUFS".
juce::String formatLoudness (float x)
{
    return (! std::isfinite (x) || x <= -90.0f ? juce::String ("-inf") : withDecimals (x, 1)) + " LUFS";
}
} // namespace

// Rounds to the nearest view and clamps it to 0..2. For example, 1.6 gives 2 and 7 gives 2, while
// NaN or infinity gives 0.
int meterViewFrom (float meterViewParameter)
{
    return std::isfinite (meterViewParameter) ? juce::jlimit (0, 2, juce::roundToInt (meterViewParameter)) : 0;
}

// Below -90, or when not finite, the result is plain "-inf" with no unit. Positive values get "+",
// so 2.0 gives "+2.0 dB" and 0 gives "0.0 dB".
juce::String formatDecibels (float x)
{
    if (! std::isfinite (x) || x <= -90.0f)
        return "-inf";
    return (x > 0.0f ? "+" : "") + withDecimals (x, 1) + " dB";
}

std::array<ScoreboardCell, 4> makeScoreboardCells (int view, const BusMeterReadings& r, int preLinkCount)
{
    // The view is clamped first. Any clamped value the two named cases don't match falls through
    // to the stereo-image cells.
    switch (juce::jlimit (0, 2, view))
    {
        case levelView:
            // MAX PEAK is formatted directly rather than through formatDecibels, so very low peaks
            // print as a number instead of "-inf".
            return { { { "MAX PEAK", withDecimals (r.maxPeakDb.load(), 1) + " dBFS" },
                       { "RMS", formatDecibels (r.outputRmsDb.load()) },
                       { "CREST", withDecimals (r.crestDb.load(), 1) + " dB" },
                       { "CORR", formatCorrelation (r.correlation.load()) } } };
        case loudnessView:
            return { { { "LUFS M", formatLoudness (r.momentaryLufs.load()) },
                       { "LUFS S", formatLoudness (r.shortTermLufs.load()) },
                       { "LUFS I", formatLoudness (r.integratedLufs.load()) },
                       { "GR", withDecimals (r.glueReductionDb.load(), 1) + " dB" } } };
        default:
            return { { { "CORR", formatCorrelation (r.correlation.load()) },
                       { "WIDTH", formatDecibels (r.widthDb.load()) },
                       { "BALANCE", formatDecibels (r.balanceDb.load()) },
                       { "PRE LINK", preLinkCount < 1 ? juce::String ("LOCAL") : juce::String (preLinkCount) } } };
    }
}

void paintScoreboard (juce::Graphics& g, juce::Rectangle<int> area, int view, const std::array<ScoreboardCell, 4>& cells)
{
    const int x = area.getX(), y = area.getY(), h = area.getHeight();
    const float cellWidth = (float) area.getWidth() / 4.0f;
    // The label band covers 8% to 51% of the height and the value band 48% to 88%. Fonts scale
    // with height but never drop below 15 and 17.
    const int labelTop = y + juce::roundToInt (0.08f * (float) h), labelHeight = juce::roundToInt (0.43f * (float) h);
    const int valueTop = y + juce::roundToInt (0.48f * (float) h), valueHeight = juce::roundToInt (0.4f * (float) h);
    const auto labelFont = makeKitFont (0, juce::jmax (0.25f * (float) h, 15.0f), juce::Font::bold);
    const auto valueFont = makeKitFont (2, juce::jmax (0.285f * (float) h, 17.0f), juce::Font::bold);

    for (int i = 0; i < 4; ++i)
    {
        // Each left edge is rounded from its own fractional position, so rounding errors don't add
        // up across the four cells.
        const int left = x + juce::roundToInt ((float) i * cellWidth), width = juce::roundToInt (cellWidth);
        const auto& cell = cells[(size_t) i];

        g.setColour (juce::Colour (PreBusColours::ivory));
        g.setFont (labelFont);
        g.drawFittedText (cell.label, left, labelTop, width, labelHeight, juce::Justification::centred, 1, 0.92f);

        // Only the first cell of the level view, MAX PEAK, is drawn in gold; every other value is
        // turquoise.
        g.setColour (juce::Colour (view == levelView && i == 0 ? PreBusColours::gold : PreBusColours::turquoise));
        g.setFont (valueFont);
        g.drawFittedText (cell.value, left, valueTop, width, valueHeight, juce::Justification::centred, 1, 0.86f);
    }
}
} // namespace velmor::bus
