#pragma once

// The built-in demo session: a short song in A minor at 120 beats per
// minute made in code, the same to the sample on every run (its noise comes
// from a fixed-seed generator). Eight tracks (kick, snare, hats, bass, a
// plucked arpeggio, a strummed part, a pad and a voice-like lead), each with
// a channel strip on its own circuit.

#include "session_track.h"

namespace velmor::session
{
std::vector<SessionTrack> makeDemoSession (double sampleRate, double seconds);
} // namespace velmor::session
