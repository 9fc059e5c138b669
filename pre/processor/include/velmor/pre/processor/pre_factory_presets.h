#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace velmor::pre
{
// One factory sound: plain parameter values, each named as its parameter.
struct PreFactoryPreset
{
    const char* name;
    int model;             // circuit choice index
    float input;           // dB
    float headroom;        // dB
    float texture;         // %
    float mix;             // %
    float output;          // dB
    float lowCutFrequency; // Hz, 0 for low cut off
    int lowCutSlope;       // choice index
    int alive;             // 0 or 1
};

// Row 0 is the initial setting, rows 1 to 10 the demonstration sounds.
inline constexpr std::array<PreFactoryPreset, 11> preFactoryPresets { {
    { .name = "Init PRE",
      .model = 0, .input = 0.0f, .headroom = 20.4f, .texture = 100.0f, .mix = 100.0f, .output = 0.0f,
      .lowCutFrequency = 0.0f, .lowCutSlope = 1, .alive = 1 },
    { .name = "01 - Clean Reference",
      .model = 0, .input = 0.0f, .headroom = 20.4f, .texture = 100.0f, .mix = 100.0f, .output = 0.0f,
      .lowCutFrequency = 0.0f, .lowCutSlope = 1, .alive = 0 },
    { .name = "02 - Alive Ready",
      .model = 0, .input = 0.0f, .headroom = 20.4f, .texture = 100.0f, .mix = 100.0f, .output = 0.0f,
      .lowCutFrequency = 0.0f, .lowCutSlope = 1, .alive = 1 },
    { .name = "03 - Drum Bite",
      .model = 0, .input = 8.0f, .headroom = 9.0f, .texture = 140.0f, .mix = 100.0f, .output = -6.0f,
      .lowCutFrequency = 30.0f, .lowCutSlope = 0, .alive = 1 },
    { .name = "04 - Bass Iron",
      .model = 1, .input = 6.0f, .headroom = 10.0f, .texture = 130.0f, .mix = 100.0f, .output = -4.0f,
      .lowCutFrequency = 0.0f, .lowCutSlope = 1, .alive = 1 },
    { .name = "05 - Vocal Body",
      .model = 4, .input = 5.0f, .headroom = 12.0f, .texture = 120.0f, .mix = 100.0f, .output = -3.0f,
      .lowCutFrequency = 65.0f, .lowCutSlope = 2, .alive = 1 },
    { .name = "06 - Rounded Edges",
      .model = 2, .input = 8.0f, .headroom = 8.0f, .texture = 150.0f, .mix = 80.0f, .output = -5.0f,
      .lowCutFrequency = 30.0f, .lowCutSlope = 0, .alive = 1 },
    { .name = "07 - Acoustic Detail",
      .model = 3, .input = 3.0f, .headroom = 16.0f, .texture = 110.0f, .mix = 100.0f, .output = -2.0f,
      .lowCutFrequency = 65.0f, .lowCutSlope = 2, .alive = 1 },
    { .name = "08 - RED Focus",
      .model = 6, .input = 7.0f, .headroom = 9.0f, .texture = 145.0f, .mix = 90.0f, .output = -4.0f,
      .lowCutFrequency = 60.0f, .lowCutSlope = 1, .alive = 1 },
    { .name = "09 - Synth Grain",
      .model = 5, .input = 10.0f, .headroom = 7.0f, .texture = 150.0f, .mix = 75.0f, .output = -6.0f,
      .lowCutFrequency = 35.0f, .lowCutSlope = 0, .alive = 1 },
    { .name = "10 - Parallel Grit",
      .model = 7, .input = 16.0f, .headroom = 4.0f, .texture = 150.0f, .mix = 45.0f, .output = -8.0f,
      .lowCutFrequency = 50.0f, .lowCutSlope = 0, .alive = 1 },
} };

// Writes one row's values as host-notified changes, in a fixed order; the
// legacy low cut and Gain Match go off. "eco", "mixlink" and the quality
// choices keep their values. A row outside 0..10 does nothing.
void applyPreFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int row);
} // namespace velmor::pre
