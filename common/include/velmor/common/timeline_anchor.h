#pragma once

// Where the chains' fixed intervals start: on the host's timeline.
//
// A DAW calls its plug-ins while the transport is stopped too, and starts
// playback or an export at whatever moment it is asked, so the instance meets
// the programme after any amount of audio. Everything a chain counts in fixed
// steps (control blocks, convolution blocks, a modulation's phase) would
// otherwise count from the instance's own start, and two exports of one range
// would differ. Instead the chain is told the timeline position of the block's
// first sample whenever the transport starts or jumps while playing (a locate,
// a loop), and lines its intervals up with it. A host that gives no position
// never triggers a re-alignment: the intervals then count from the start.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace velmor
{
class TimelineAnchor
{
public:
    // Preparation: the next playing block is a transport start.
    void reset() noexcept { wasPlaying = false; }

    // Audio thread, once per host block of n samples, before it is processed:
    // the timeline position of its first sample when the chain must line its
    // intervals up with it now (the transport has started, or jumped while
    // playing), or nothing.
    std::optional<std::int64_t> follow (juce::AudioPlayHead* playHead, int n) noexcept
    {
        std::optional<std::int64_t> position;
        bool playing = false;

        if (playHead != nullptr)
            if (const auto info = playHead->getPosition())
                if (const auto samples = info->getTimeInSamples())
                {
                    position = *samples;
                    playing = info->getIsPlaying();
                }

        std::optional<std::int64_t> alignTo;
        if (position && playing && (! wasPlaying || *position != expected))
            alignTo = position;

        wasPlaying = position && playing;
        if (position)
            expected = *position + n;
        return alignTo;
    }

private:
    bool wasPlaying = false;
    std::int64_t expected = 0;
};

// Where position falls within intervals of length samples counted from the
// timeline's zero (0..length-1, also before zero, as in a count-in).
inline std::int64_t phaseOnTimeline (std::int64_t position, std::int64_t length) noexcept
{
    if (length <= 1)
        return 0;
    const auto phase = position % length;
    return phase < 0 ? phase + length : phase;
}
} // namespace velmor
