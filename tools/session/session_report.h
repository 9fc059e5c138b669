#pragma once

#include "session_renderer.h"

#include <ostream>

namespace velmor::session
{
struct SessionSummary
{
    juce::File preBundle, busBundle;
    juce::StringArray trackNames;
    juce::StringArray circuits;  // each strip's "Preamp", as the strip reads it back
    bool demo = true;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double songSeconds = 0.0;
    std::uint64_t consoleId = 0;
    PassResult realtime, offline;
    juce::File realtimeFile, offlineFile;
};

void printReport (std::ostream& out, const SessionSummary& summary);
} // namespace velmor::session
