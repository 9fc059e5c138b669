#pragma once

// The frame every audio block of the channel strip passes through, bypassed
// by the host or not: it honours a gain-match reset, attaches the audio thread
// to the console, reads the compare state and the mix bus's tone, and runs the
// chain in sub-blocks of at most the prepared size inside a latency-
// compensated bypass crossfade. The dry input is delayed by exactly the
// latency the plug-in reports, and a 20 ms ramp moves between it and the
// processed signal whenever host bypass or the console's ORIGINAL changes.
// Afterwards it acknowledges the compare state to the console.

#include "velmor/pre/chain/pre_chain.h"

#include "velmor/common/latency_compensated_bypass.h"

#include <cstdint>

namespace velmor::pre
{
// The mix link (the DOD UDUV key) for the console a block runs in: records
// this instance's own switch under that console and answers whether the link
// is on anywhere in it. Audio thread; lock-free.
class MixLinkSlot
{
public:
    virtual bool linkInConsole (std::uint64_t consoleId) noexcept = 0;

protected:
    ~MixLinkSlot() = default;
};

class PreBlockFrame
{
public:
    // Preparation thread, after the chain is prepared: sizes the sub-blocks,
    // the delayed dry buffer and its delay line from the chain, and starts
    // fully processed, or fully dry when the console is in ORIGINAL.
    void prepare (const PreChain& chain, bool startProcessed);

    // Audio thread: one host block of any size. audio may be null (no
    // console link). mixLink, when given, decides the block's `linked` flag
    // for the console adopted for this block (else the snapshot's stands).
    // Allocates nothing and takes no lock.
    void process (juce::AudioBuffer<float>& buffer, bool bypassed, PreChain& chain, const PreParameterSnapshot& parameters,
                  console::AudioSide* audio, MixLinkSlot* mixLink = nullptr) noexcept;

    // The crossfade rests at its target (after the last block).
    bool isSettled() const noexcept { return bypass.isSettled(); }
    // 1 processed, 0 dry.
    float getMix() const noexcept { return bypass.getMix(); }
    int getLatency() const noexcept { return bypass.getLatency(); }

private:
    LatencyCompensatedBypass bypass;
};
} // namespace velmor::pre
