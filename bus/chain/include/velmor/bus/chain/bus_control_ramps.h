#pragma once

// The mix bus's continuous controls as one sub-block uses them: each follows
// its parameter by a glide, so a moved control is heard without zipper noise,
// and holds one value for the whole sub-block.

#include "velmor/bus/chain/bus_parameter_snapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmor::bus
{
// How one sub-block drives the chain.
struct BusControls
{
    float drive = 0.0f;     // "drive" as 0..1
    float load = 0.0f;      // "load" as 0..1
    float iron = 0.0f;      // "iron" as 0..1.5
    float character = 0.0f; // "character" glided, 0..2
};

class BusControlRamps
{
public:
    // Linear ramps of 50 ms (drive), 80 ms (load) and 60 ms (iron).
    static constexpr double driveRampSeconds = 0.05;
    static constexpr double loadRampSeconds = 0.08;
    static constexpr double ironRampSeconds = 0.06;
    // The character choice is followed by a one-pole of this time constant,
    // stepped once per sub-block, so a switch of OPEN, IRON and PUNCH glides.
    static constexpr double characterSeconds = 0.07;

    // Preparation thread: every control at rest on the parameters' values.
    void prepare (double sampleRate, const BusParameterSnapshot& parameters);

    // Audio thread, once per sub-block of numSamples: the targets from the
    // parameters, and every control moved on by the sub-block's length.
    BusControls next (const BusParameterSnapshot& parameters, int numSamples) noexcept;

    float getCharacter() const noexcept { return character; }

private:
    // A not finite choice glides to OPEN.
    void followCharacter (float choice, int numSamples) noexcept;

    double sampleRate = 96000.0;
    juce::SmoothedValue<float> drive, load, iron;
    float character = 0.0f;
};
} // namespace velmor::bus
