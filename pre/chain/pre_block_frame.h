#pragma once

// The frame every audio block of the channel strip passes through, bypassed
// by the host or not: it honours a gain-match reset, attaches the audio thread
// to the console, reads the compare state and the mix bus's tone, and runs the
// chain in sub-blocks of at most the prepared size inside a latency-
// compensated bypass crossfade. The dry input is delayed by exactly the
// latency the plug-in reports, and a 20 ms ramp moves between it and the
// processed signal whenever host bypass or the console's ORIGINAL changes.
// Afterwards it acknowledges the compare state to the console.

#include "pre/chain/pre_chain.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
class PreBlockFrame
{
public:
    // Preparation thread, after the chain is prepared: sizes the sub-blocks,
    // the delayed dry buffer and its delay line from the chain, and starts
    // fully processed, or fully dry when the console is in ORIGINAL.
    void prepare (const PreChain& chain, bool startProcessed);

    // Audio thread: one host block of any size. audio may be null (no
    // console link). Allocates nothing and takes no lock.
    void process (juce::AudioBuffer<float>& buffer, bool bypassed, PreChain& chain, const PreParameterSnapshot& parameters,
                  console::AudioSide* audio) noexcept;

    // The crossfade rests at its target (after the last block).
    bool isSettled() const noexcept { return settled; }
    // 1 processed, 0 dry.
    float getMix() const noexcept { return mix.getCurrentValue(); }
    int getLatency() const noexcept { return latency; }

private:
    void crossfade (juce::AudioBuffer<float>& buffer, bool wantProcessed, PreChain& chain, const PreParameterSnapshot& parameters,
                    const ChainConsole& console) noexcept;

    int subBlockSize = 0;
    int latency = 0;
    juce::AudioBuffer<float> delayedDry;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay { 1 };
    juce::SmoothedValue<float> mix { 1.0f };
    // Back from fully dry the chain starts from silence; it runs unheard for
    // its latency and a little more before the ramp brings it in, so its
    // delay lines and filters are full of the present signal when heard.
    int resumeLength = 0;
    int resumeRemaining = 0;
    bool chainIsDry = false;
    bool settled = true;
};
} // namespace velmor::pre
