#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace velmor::bus
{
// One factory sound: plain parameter values (percent, dB, choice index, 0/1
// for the switches).
struct BusFactoryPreset
{
    const char* name;
    float drive, load, iron, glue, output, character, alive, sweet, predrive, aliveamount, busaliveamount, sweetamount;
    int breathe;
};

// Row 0 equals the parameter defaults.
inline constexpr std::array<BusFactoryPreset, 14> busFactoryPresets { {
    { "Init BUS",               10, 50, 100, 55, 0, 0, 1, 1, 0, 150, 100, 100, 0 },
    { "01 - Clean Reference",    0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0 },
    { "02 - Gentle Console",     6, 18, 75, 8, 0, 0, 1, 0, 0, 50, 50, 100, 0 },
    { "03 - Classic Alive",     10, 35, 100, 15, 0, 0, 1, 0, 0, 100, 100, 100, 1 },
    { "04 - PRE Alive Max",      6, 18, 75, 5, 0, 0, 1, 0, 0, 400, 50, 100, 0 },
    { "05 - BUS Alive Max",     18, 45, 115, 20, -1, 1, 1, 0, 0, 50, 400, 100, 0 },
    { "06 - Sweet Smile",        6, 18, 75, 8, 0, 0, 1, 1, 0, 75, 75, 100, 0 },
    { "07 - Sweet Max",         10, 25, 90, 12, -1, 0, 1, 1, 0, 100, 100, 200, 0 },
    { "08 - Deep Breathe",      20, 65, 125, 25, -1, 1, 1, 0, 4, 200, 175, 100, 2 },
    { "09 - Drum Punch",        35, 45, 110, 40, -2, 2, 1, 0, 6, 125, 150, 100, 1 },
    { "10 - Quiet Stems",       12, 35, 100, 12, 0, 0, 1, 0, 15, 125, 100, 100, 1 },
    { "11 - Synth Colour",      30, 55, 135, 20, -2, 1, 1, 1, 6, 250, 225, 150, 2 },
    { "12 - Full System Demo",  75, 75, 150, 45, -3, 1, 1, 1, 12, 400, 400, 175, 2 },
    { "13 - BUS Drive Max",    100, 40, 125, 25, -4, 2, 1, 0, 0, 100, 100, 100, 0 },
} };

// Writes one row's values as host-notified changes, in a fixed order, and
// switches Gain Match off. "mixlink", "meterview" and the quality choices
// keep their values. A row outside 0..13 does nothing.
void applyBusFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int row);
} // namespace velmor::bus
