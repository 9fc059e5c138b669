#pragma once

// A host's view of each module in the table (module_cases.h): tests derive
// from ConformanceTest and are instantiated for every module.

#include "conformance/module_cases.h"
#include "plugin_host/vst3_host_fixture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velmor::conformance
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

class ConformanceTest : public ::testing::TestWithParam<ModuleCase>
{
protected:
    const ModuleCase& module() const { return GetParam(); }
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512);

    testing::Vst3Module loader { GetParam().bundlePath };
};

// The buses layout with the given channel counts on the main input and output.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

// Sets the layout (channels in and out) and prepares as a host does.
::testing::AssertionResult prepare (juce::AudioPluginInstance& instance, double rate, int block, int channels = 2);

// Runs the message loop until condition holds or a generous bound passes
// (the modules report some changes, such as a new latency, through the
// host's message thread).
bool dispatchMessagesUntil (const std::function<bool()>& condition);

// Runs the message loop until the host sees the expected latency; returns
// the latency the host sees then.
int waitForLatency (juce::AudioPluginInstance& instance, int expected);

// A deterministic programme signal: a chord, a kick-like thump every 0.25 s
// and a burst of noise, about -6 dBFS at its peaks.
Signal programme (int channels, int length, double rate, unsigned seed = 1u);

// Plays input through the instance in blocks whose sizes are taken in turn
// from sizes; before (position) runs ahead of the block starting there.
Signal render (juce::AudioPluginInstance& instance, const Signal& input, const std::vector<int>& sizes,
               const std::function<void (long)>& before = {});

// An audio thread that plays the programme through an instance, block after
// block, until it is destroyed, as a host plays while its user works: as
// fast as it can, or at the pace of real time (a block no sooner than the
// audio before it has lasted), as a host plays a session.
class BackgroundPlayer
{
public:
    enum class Pace { asFastAsItCan, realTime };

    BackgroundPlayer (juce::AudioPluginInstance& instance, double rate, int block, Pace pace = Pace::asFastAsItCan);
    ~BackgroundPlayer();

    long blocksPlayed() const noexcept { return blocks.load(); }
    long nonFiniteSamples() const noexcept { return nonFinite.load(); }
    // Runs the message loop until the player has played more blocks.
    bool waitForBlocks (long more);

private:
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFinite { 0 };
    std::thread thread;
};

// The first non-finite sample's position, or -1.
long firstNonFinite (const Signal& signal);

// The position of the first sample in which two signals of one size differ
// at all, or -1.
long firstDifference (const Signal& a, const Signal& b);

double energy (const Signal& signal);
} // namespace velmor::conformance
