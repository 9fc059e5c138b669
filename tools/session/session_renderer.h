#pragma once

// The session as a host runs it: every track through its own channel strip,
// the strips delayed against each other by their reported latencies and
// summed into the one mix bus, all hosted in this process.

#include "bus_loudness_reader.h"
#include "console_hookup.h"
#include "session_track.h"
#include "session_transport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmor::session
{
// What one instance took per block on the block clock (block_clock.h), as a
// share of the block's duration (1 = as long as the audio it made).
struct InstanceLoad
{
    std::vector<double> shares;

    double median() const;
    double worst() const;
};

struct PassResult
{
    bool offline = false;
    juce::AudioBuffer<float> mix;     // the bus's output, aligned with the tracks, with a tail
    std::vector<int> stripLatencies;  // reported by each strip, samples
    int busLatency = 0;
    int compensation = 0;             // largest strip latency plus the bus's
    std::vector<InstanceLoad> stripLoads;
    InstanceLoad busLoad;
    BusLoudness loudness;
    ConsoleView console;              // read right after the last block
};

class SessionRenderer
{
public:
    // preRollSeconds: silence every pass plays with the transport stopped
    // before the song starts.
    SessionRenderer (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& strips, juce::AudioPluginInstance& bus,
                     double sampleRate, int blockSize, std::uint64_t consoleId, double preRollSeconds);
    ~SessionRenderer();

    // Prepares every instance for playback (realtime quality) or a bounce
    // (offline, setNonRealtime), as a host does when the mode changes, and
    // waits until the latencies they report have settled.
    void prepare (bool offline);

    // Renders the tracks through the session. progress gets 0..1.
    PassResult render (const std::vector<SessionTrack>& tracks, const std::function<void (double)>& progress);

private:
    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& strips;
    juce::AudioPluginInstance& bus;
    const double sampleRate;
    const int blockSize;
    const std::uint64_t consoleId;
    const double preRollSeconds;
    bool offline = false;
    SessionTransport transport { sampleRate };

    // Silence through every instance before the song, unheard, with the
    // transport stopped: the console joined, parameters and tone in place,
    // late latency reports delivered.
    void playPreRoll();
    std::vector<int> readLatencies() const;
    void waitForSettledLatencies() const;
};
} // namespace velmor::session
