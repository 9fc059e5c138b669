#pragma once

// A host's transport as its instances see it through their play head: in a
// session, stopped at the song's start while the pre-roll plays, then
// playing from there, block by block, as a DAW's export runs (the host
// tests drive it the same way).

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmor::session
{
class SessionTransport : public juce::AudioPlayHead
{
public:
    explicit SessionTransport (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
        info.setIsPlaying (playing);
        return info;
    }

    void stopAt (juce::int64 samples) noexcept
    {
        position = samples;
        playing = false;
    }

    void playAt (juce::int64 samples) noexcept
    {
        position = samples;
        playing = true;
    }

private:
    double sampleRate;
    juce::int64 position = 0;
    bool playing = false;
};
} // namespace velmor::session
