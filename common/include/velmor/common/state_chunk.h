#pragma once

// State chunks and user presets of both plug-ins: the parameter tree as JUCE
// binary XML, read so that nothing a damaged or hostile chunk holds can crash
// the plug-in or reach the audio path as a non-finite value.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace velmor
{
// Sets "value" to 0.0 on every node (the root and all descendants) whose "id"
// is `id`, and every property named `id` itself to 0.0.
void zeroParamValue (juce::ValueTree tree, const juce::String& id);

// The first child whose "id" is `id`; invalid when none.
juce::ValueTree findParamNode (const juce::ValueTree& tree, const juce::String& id);

// Appends a "PARAM" child with this id and value unless one exists; an
// existing node is never changed.
void addMissingParamNode (juce::ValueTree tree, const juce::String& id, float value);

// A PARAM node's "value" as a number (fallback when absent or not finite).
double paramNodeValue (const juce::ValueTree& node, double fallback);

// Every "value" of a PARAM node naming one of the tree's parameters becomes a
// number; a value that is not finite (NaN, infinity, or text reading as one)
// becomes that parameter's default. So nothing non-finite reaches the
// parameters and, through them, the chain.
void sanitiseParamValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters);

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

// The help state both plug-ins keep in their chunks: root properties
// "followHelp" (hover help on) and "helpLanguage" (0 English, 1 German,
// 2 French, 3 Spanish).
struct HelpState
{
    bool followHelp = false;
    int helpLanguage = 0;
};

void writeHelpState (juce::ValueTree& tree, HelpState state);

// Reads both properties (false and 0 when missing; the language clamped to
// 0..3) and removes them from the tree.
HelpState takeHelpState (juce::ValueTree& tree);

// A host-notified write of a plain value (snapped to the range): begin
// gesture, set, end gesture. An unknown id does nothing; a non-finite value
// writes the parameter's default.
void setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

// The parameter's default as a plain value (its raw value in a fresh
// instance); 0 for an unknown id.
float getParameterDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
} // namespace velmor
