#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::bus
{
// Completes a mix-bus state written before later parameters existed: both
// quality choices HIGH; "breathe" 0, "predrive" 0, "aliveamount" 100 and
// "sweetamount" 100; "busaliveamount" from "aliveamount" (100 without one).
// Only missing nodes are added; existing values are never changed. Used by
// state chunks and user presets.
void migrateBusState (juce::ValueTree& state);

// The repairs of a loaded tree, in order: non-finite values read as defaults,
// Gain Match off, the migration, and nodes for parameters the tree does not
// mention (they keep their current values).
void prepareLoadedBusTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
} // namespace velmor::bus
