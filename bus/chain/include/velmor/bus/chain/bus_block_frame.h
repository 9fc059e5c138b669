#pragma once

// The frame every audio block of the mix bus passes through, bypassed by the
// host or not: it honours a gain-match reset, attaches the audio thread to
// the console (heartbeating the bus's compare entry) and reads the console's
// compare state, and runs the chain inside the latency-compensated bypass
// crossfade, in pieces that end at the chain's 10 ms control-block
// boundaries. Host bypass and the console's ORIGINAL both fade the bus to its
// input delayed by exactly the reported latency.

#include "velmor/bus/chain/bus_chain.h"

#include "velmor/common/latency_compensated_bypass.h"

namespace velmor::bus
{
class BusBlockFrame
{
public:
    // Preparation thread, after the chain is prepared: sizes the chunks, the
    // delayed dry buffer and its delay line from the chain, and starts fully
    // processed, or fully dry when the console is in ORIGINAL.
    void prepare (const BusChain& chain, bool startProcessed);

    // Audio thread: one host block of any size. audio may be null (no
    // console link). Allocates nothing and takes no lock.
    void process (juce::AudioBuffer<float>& buffer, bool bypassed, BusChain& chain, const BusParameterSnapshot& parameters,
                  console::AudioSide* audio) noexcept;

    bool isSettled() const noexcept { return bypass.isSettled(); }
    // 1 processed, 0 dry.
    float getMix() const noexcept { return bypass.getMix(); }
    int getLatency() const noexcept { return bypass.getLatency(); }

private:
    // One chunk: pieces cut at control-block boundaries; a split chunk
    // reports the peaks of the whole chunk.
    void processSubBlocks (juce::AudioBuffer<float>& view, BusChain& chain, const BusParameterSnapshot& parameters,
                           const BusChainConsole& console) noexcept;

    LatencyCompensatedBypass bypass;
};
} // namespace velmor::bus
