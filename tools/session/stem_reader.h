#pragma once

// The user's own stems: mono or stereo WAV files, brought to the session's
// rate. A file that cannot be read stops the session with its name and the
// reason.

#include "session_track.h"

#include <stdexcept>

namespace velmor::session
{
class StemError : public std::runtime_error
{
public:
    StemError (const juce::File& file, const juce::String& reason);
};

// Reads every file (in order). sessionRate 0 takes the first file's rate and
// stores it there. Each strip gets the next circuit in turn.
std::vector<SessionTrack> readStems (const juce::StringArray& paths, double& sessionRate);
} // namespace velmor::session
