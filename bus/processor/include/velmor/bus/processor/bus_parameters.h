#pragma once

#include "velmor/common/state_chunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmor::bus
{
// The mix bus's parameter ids: the keys of the chain, the timer, state
// chunks, presets and the editor.
namespace ids
{
    inline constexpr const char* drive = "drive";
    inline constexpr const char* load = "load";
    inline constexpr const char* iron = "iron";
    inline constexpr const char* glue = "glue";
    inline constexpr const char* output = "output";
    inline constexpr const char* character = "character";
    inline constexpr const char* alive = "alive";
    inline constexpr const char* gainMatch = "gainmatch";
    inline constexpr const char* mixLink = "mixlink";
    inline constexpr const char* sweet = "sweet";
    inline constexpr const char* meterView = "meterview";
    inline constexpr const char* realtimeQuality = "realtimeQuality";
    inline constexpr const char* bounceQuality = "bounceQuality";
    inline constexpr const char* breathe = "breathe";
    inline constexpr const char* preDrive = "predrive";
    inline constexpr const char* aliveAmount = "aliveamount";
    inline constexpr const char* busAliveAmount = "busaliveamount";
    inline constexpr const char* sweetAmount = "sweetamount";
} // namespace ids

// The value tree's type and the root tag of state chunks and user presets.
inline constexpr const char* stateType = "VELMORBUS";

using ParameterVector = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// The eighteen parameters in the order hosts list them, made from the ranges
// and defaults of the snapshot (velmor/bus/chain/bus_parameter_snapshot.h).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace velmor::bus
