#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace velmor::pre
{
// The parameter tree as it travels in state chunks and user presets, and the
// repairs every loaded tree goes through before the parameters take it.

// Sets "value" to 0.0 on every node (the root and all descendants) whose "id"
// is `id`, and every property named `id` itself to 0.0.
void zeroParamValue (juce::ValueTree tree, const juce::String& id);

// The first child whose "id" is `id`; invalid when none.
juce::ValueTree findParamNode (const juce::ValueTree& tree, const juce::String& id);

// Appends a "PARAM" child with this id and value unless one exists; an
// existing node is never changed.
void addMissingParamNode (juce::ValueTree tree, const juce::String& id, float value);

// States written before the continuous low cut: "lowcutfreq" from the old
// stepped "lowcut" choice, and "lowcutenabled" off.
void migrateLegacyLowCutState (juce::ValueTree tree);

// States written before the quality choices: "realtimeQuality" HIGH, and
// "bounceQuality" ECO when "eco" was on, else HIGH.
void migrateLegacyEcoState (juce::ValueTree tree);

// Every "value" of a PARAM node naming one of the tree's parameters becomes a
// number; a value that is not finite (NaN, infinity, or text reading as one)
// becomes that parameter's default. So nothing non-finite reaches the
// parameters and, through them, the chain.
void sanitiseParamValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters);

// The repairs of a loaded tree, in order: non-finite values, Gain Match off,
// then the two migrations. State chunks and user presets both use it.
void prepareLoadedTree (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters);

// Appends a node carrying the parameter's current value for every parameter
// the tree has no node for. JUCE's value tree state would otherwise reset
// such a parameter to its default when it takes the tree; a state chunk
// without a node leaves the parameter as it is.
void keepParametersWithoutNode (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters);

// Decodes a state chunk (JUCE binary XML). Null when it is not decodable,
// nests absurdly deep, or its root is not `rootTag`.
std::unique_ptr<juce::XmlElement> decodeStateChunk (const void* data, int sizeInBytes, const juce::String& rootTag);

// Root properties of a chunk, read so that no attribute value can overflow or
// turn non-finite on the way: a number as double (fallback when absent or
// not finite), a switch (numbers other than 0, or "true"), an int clamped to
// [low, high] (fallback when absent or not a number).
double readRootNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
bool readRootBool (const juce::ValueTree& tree, const juce::Identifier& key);
int readRootClampedInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high);

// A non-finite or out-of-range float as an int in [low, high]: rounded half
// to even, a non-finite value giving `fallback`.
int roundedIndex (float value, int fallback, int low, int high) noexcept;
} // namespace velmor::pre
