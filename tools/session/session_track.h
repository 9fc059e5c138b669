#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmor::session
{
// One channel-strip parameter, by the name and value text a host shows.
struct StripSetting
{
    juce::String parameter;
    juce::String text;
};

// One track of the session: its name (the host's track name, which the
// channel strip shows in the console), its audio at the session's rate
// (two channels) and the settings of its channel strip.
struct SessionTrack
{
    juce::String name;
    juce::AudioBuffer<float> audio;
    std::vector<StripSetting> strip;
};
} // namespace velmor::session
