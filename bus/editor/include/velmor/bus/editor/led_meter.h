#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor::bus
{
/** The side meters' smoothed values, linear amplitudes, left then right. */
struct BusMeterState
{
    std::array<float, 2> inputPeak {}, inputRms {}, outputPeak {}, outputRms {}, inputHold {}, outputHold {};
};

/** One tick of the side meters' ballistics towards the processor's current
    readings (peaks follow by 0.32, RMS by 0.12 of the distance; holds decay
    by 0.985 per tick until a higher peak arrives). */
void stepMeterBallistics (BusMeterState& state, const std::array<float, 2>& inputPeak, const std::array<float, 2>& inputRms,
                          const std::array<float, 2>& outputPeak, const std::array<float, 2>& outputRms);

/** A level's place on the meters' -60..0 dB scale, 0..1. */
float levelToMeterFraction (float level);

/** What one two-column LED meter shows: lit, RMS-dimmed and hold segments
    per column (hold -1: no hold tip). */
struct LedMeterLook
{
    std::array<int, 2> lit {}, rms {}, hold {};
    bool operator== (const LedMeterLook&) const = default;
};

constexpr int ledSegments = 20;

LedMeterLook getLedMeterLook (const std::array<float, 2>& peak, const std::array<float, 2>& rms,
                              const std::array<float, 2>& hold);

/** Draws a two-column, twenty-segment LED meter into a rectangle of the
    surface: the lit image for lit segments (dim below the RMS level), the
    off image otherwise, and a short gold bar on the hold segment. Empty
    images are skipped. */
void drawLedMeter (juce::Graphics& g, juce::Rectangle<int> area, const LedMeterLook& look, const juce::Image& offImage,
                   const juce::Image& litImage);
} // namespace velmor::bus
