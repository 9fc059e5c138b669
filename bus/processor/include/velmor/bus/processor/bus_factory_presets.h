/*
 * Holds the fourteen factory sounds as a constexpr table of aggregates filled by designated
 * initializers. Any member a row leaves out keeps its default from the chain's ranges and
 * defaults, so the first row, which sets only its name, equals the parameter defaults.
 * applyBusFactoryPreset picks a row by index and writes its members as plain values: choices as
 * indices and switches as 0 or 1, all as floats except breathe.
 */
#pragma once

#include "velmor/bus/chain/bus_parameter_snapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace velmor::bus
{
// One factory sound: plain parameter values, each named as its parameter
// (a choice as its index, a switch as 0 or 1); a value a row leaves out is
// the parameter's default.
struct BusFactoryPreset
{
    // The only member without a default; every row sets it.
    const char* name;
    // Knob values in their parameters' plain units, as the layout labels them: percent for drive,
    // load, iron and glue, and dB for output.
    float drive = ranges::drive.defaultValue;
    float load = ranges::load.defaultValue;
    float iron = ranges::iron.defaultValue;
    float glue = ranges::glue.defaultValue;
    float output = ranges::output.defaultValue;
    // Choice index held as a float: 0 OPEN, 1 IRON, 2 PUNCH.
    float character = defaults::character;
    // Switches are floats for the plain-value writer, so the bool defaults become 1 or 0.
    float alive = defaults::alive ? 1.0f : 0.0f;
    float sweet = defaults::sweet ? 1.0f : 0.0f;
    // In decibels, as the Pre Drive label shows; the processor passes it to the console tone
    // unscaled.
    float preDrive = ranges::preDrive.defaultValue;
    // In percent; the processor sends aliveamount to the console tone multiplied by 0.01, so 400
    // becomes 4.
    float aliveAmount = ranges::aliveAmount.defaultValue;
    // The bus's own alive depth, set apart from the amount its channel strips follow.
    float busAliveAmount = ranges::busAliveAmount.defaultValue;
    // In percent, as labelled; the rows use values from 100 to 200.
    float sweetAmount = ranges::sweetAmount.defaultValue;
    // Breathe choice index (0 OFF, 1 SOFT, 2 DEEP), held as an int and cast to float when applied.
    int breathe = defaults::breathe;
};

// Row 0 is the parameter defaults.
inline constexpr std::array<BusFactoryPreset, 14> busFactoryPresets { {
    { .name = "Init BUS" },
    { .name = "01 - Clean Reference",
      .drive = 0, .load = 0, .iron = 100, .glue = 0, .output = 0, .character = 0,
      .alive = 0, .sweet = 0, .preDrive = 0, .aliveAmount = 0, .busAliveAmount = 0, .sweetAmount = 100, .breathe = 0 },
    { .name = "02 - Gentle Console",
      .drive = 6, .load = 18, .iron = 75, .glue = 8, .output = 0, .character = 0,
      .alive = 1, .sweet = 0, .preDrive = 0, .aliveAmount = 50, .busAliveAmount = 50, .sweetAmount = 100, .breathe = 0 },
    { .name = "03 - Classic Alive",
      .drive = 10, .load = 35, .iron = 100, .glue = 15, .output = 0, .character = 0,
      .alive = 1, .sweet = 0, .preDrive = 0, .aliveAmount = 100, .busAliveAmount = 100, .sweetAmount = 100, .breathe = 1 },
    { .name = "04 - PRE Alive Max",
      .drive = 6, .load = 18, .iron = 75, .glue = 5, .output = 0, .character = 0,
      .alive = 1, .sweet = 0, .preDrive = 0, .aliveAmount = 400, .busAliveAmount = 50, .sweetAmount = 100, .breathe = 0 },
    { .name = "05 - BUS Alive Max",
      .drive = 18, .load = 45, .iron = 115, .glue = 20, .output = -1, .character = 1,
      .alive = 1, .sweet = 0, .preDrive = 0, .aliveAmount = 50, .busAliveAmount = 400, .sweetAmount = 100, .breathe = 0 },
    { .name = "06 - Sweet Smile",
      .drive = 6, .load = 18, .iron = 75, .glue = 8, .output = 0, .character = 0,
      .alive = 1, .sweet = 1, .preDrive = 0, .aliveAmount = 75, .busAliveAmount = 75, .sweetAmount = 100, .breathe = 0 },
    { .name = "07 - Sweet Max",
      .drive = 10, .load = 25, .iron = 90, .glue = 12, .output = -1, .character = 0,
      .alive = 1, .sweet = 1, .preDrive = 0, .aliveAmount = 100, .busAliveAmount = 100, .sweetAmount = 200, .breathe = 0 },
    { .name = "08 - Deep Breathe",
      .drive = 20, .load = 65, .iron = 125, .glue = 25, .output = -1, .character = 1,
      .alive = 1, .sweet = 0, .preDrive = 4, .aliveAmount = 200, .busAliveAmount = 175, .sweetAmount = 100, .breathe = 2 },
    { .name = "09 - Drum Punch",
      .drive = 35, .load = 45, .iron = 110, .glue = 40, .output = -2, .character = 2,
      .alive = 1, .sweet = 0, .preDrive = 6, .aliveAmount = 125, .busAliveAmount = 150, .sweetAmount = 100, .breathe = 1 },
    { .name = "10 - Quiet Stems",
      .drive = 12, .load = 35, .iron = 100, .glue = 12, .output = 0, .character = 0,
      .alive = 1, .sweet = 0, .preDrive = 15, .aliveAmount = 125, .busAliveAmount = 100, .sweetAmount = 100, .breathe = 1 },
    { .name = "11 - Synth Colour",
      .drive = 30, .load = 55, .iron = 135, .glue = 20, .output = -2, .character = 1,
      .alive = 1, .sweet = 1, .preDrive = 6, .aliveAmount = 250, .busAliveAmount = 225, .sweetAmount = 150, .breathe = 2 },
    { .name = "12 - Full System Demo",
      .drive = 75, .load = 75, .iron = 150, .glue = 45, .output = -3, .character = 1,
      .alive = 1, .sweet = 1, .preDrive = 12, .aliveAmount = 400, .busAliveAmount = 400, .sweetAmount = 175, .breathe = 2 },
    { .name = "13 - BUS Drive Max",
      .drive = 100, .load = 40, .iron = 125, .glue = 25, .output = -4, .character = 2,
      .alive = 1, .sweet = 0, .preDrive = 0, .aliveAmount = 100, .busAliveAmount = 100, .sweetAmount = 100, .breathe = 0 },
} };

// Writes one row's values as host-notified changes, in a fixed order, and
// switches Gain Match off. "mixlink", "meterview" and the quality choices
// keep their values. A row outside 0..13 does nothing.
void applyBusFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int row);
} // namespace velmor::bus
