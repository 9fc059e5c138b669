#pragma once

#include "velmor/common/state_chunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::pre
{
// The parameter tree as it travels in state chunks and user presets, and the
// repairs every loaded tree goes through before the parameters take it. The
// chunk helpers themselves are shared with the mix bus.
using velmor::addMissingParamNode;
using velmor::decodeStateChunk;
using velmor::findParamNode;
using velmor::keepParametersWithoutNode;
using velmor::readRootBool;
using velmor::readRootClampedInt;
using velmor::readRootNumber;
using velmor::roundedIndex;
using velmor::sanitiseParamValues;
using velmor::zeroParamValue;

// States written before the continuous low cut: "lowcutfreq" from the old
// stepped "lowcut" choice, and "lowcutenabled" off.
void migrateLegacyLowCutState (juce::ValueTree tree);

// States written before the quality choices: "realtimeQuality" HIGH, and
// "bounceQuality" ECO when "eco" was on, else HIGH.
void migrateLegacyEcoState (juce::ValueTree tree);

// The repairs of a loaded tree, in order: non-finite values, Gain Match off,
// then the two migrations. State chunks and user presets both use it.
void prepareLoadedTree (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters);
} // namespace velmor::pre
