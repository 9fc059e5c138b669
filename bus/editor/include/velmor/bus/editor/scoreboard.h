#pragma once

#include "velmor/bus/bus_meter_readings.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor::bus
{
/** The scoreboard's views, chosen by the parameter "meterview". */
enum MeterView
{
    levelView = 0,
    loudnessView = 1,
    imageView = 2
};

/** round(value) held to 0..2. */
int meterViewFrom (float meterViewParameter);

/** One cell of the scoreboard: its label and the value as it is shown. */
struct ScoreboardCell
{
    juce::String label, value;
    bool operator== (const ScoreboardCell&) const = default;
};

/** "-inf" when x is not finite or at most -90; else the value with one
    decimal, a "+" before positive values, then " dB". */
juce::String formatDecibels (float x);

/** The four cells of a view from the processor's readings (read once each)
    and the live PRE count. */
std::array<ScoreboardCell, 4> makeScoreboardCells (int view, const BusMeterReadings& readings, int preLinkCount);

/** Draws the cells into the scoreboard's rectangle of the surface: labels in
    ivory above the values, the Level view's MAX PEAK in gold and every other
    value in turquoise. The well itself is part of the surface picture. */
void paintScoreboard (juce::Graphics& g, juce::Rectangle<int> area, int view, const std::array<ScoreboardCell, 4>& cells);
} // namespace velmor::bus
