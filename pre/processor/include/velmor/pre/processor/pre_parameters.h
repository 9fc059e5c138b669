#pragma once

#include "velmor/common/circuits.h"
#include "velmor/common/state_chunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmor::pre
{
// The channel strip's parameter ids: the keys of the chain, the timer, state
// chunks, presets and the editor.
namespace ids
{
    inline constexpr const char* input = "input";
    inline constexpr const char* model = "model";
    inline constexpr const char* eco = "eco";
    inline constexpr const char* headroom = "headroom";
    inline constexpr const char* texture = "texture";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
    inline constexpr const char* alive = "alive";
    inline constexpr const char* mixLink = "mixlink";
    inline constexpr const char* gainMatch = "levelmatch";
    inline constexpr const char* lowCut = "lowcut";
    inline constexpr const char* lowCutSlope = "lowcutslope";
    inline constexpr const char* lowCutFreq = "lowcutfreq";
    inline constexpr const char* lowCutEnabled = "lowcutenabled";
    inline constexpr const char* realtimeQuality = "realtimeQuality";
    inline constexpr const char* bounceQuality = "bounceQuality";
} // namespace ids

// The value tree's type and the root tag of state chunks and user presets.
inline constexpr const char* stateType = "VELMORPRE";

inline constexpr int modelCount = numCircuits;

using ParameterVector = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// The sixteen parameters in the order hosts list them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Host-notified writes and defaults, shared with the mix bus.
using velmor::getParameterDefault;
using velmor::setParameterPlainValue;

// Value/text rules of "mix" and "lowcutfreq".
juce::String mixValueToText (float value, int maximumLength);
float mixTextToValue (const juce::String& text);
juce::String lowCutFreqValueToText (float value, int maximumLength);
float lowCutFreqTextToValue (const juce::String& text);
} // namespace velmor::pre
