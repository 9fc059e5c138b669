#pragma once

// The strip's alive stage: the alive engine's detector and dip on the driven
// input (with the console's shared load), the dip's make-up after the chain's
// latency, and the stereo tilt the mix bus's alive amount opens.

#include "velmor/pre/alive_engine.h"
#include "velmor/pre/stereo_tilt.h"

#include "velmor/pre/chain/chain_console.h"

#include "velmor/common/circuits.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
struct AliveControls
{
    Circuit circuit = Circuit::api512;
    bool alive = true;   // the "alive" switch
    bool linked = false; // Dod Uduv: share the console's load
    float hA = 0.15f;
    float drive = 0.0f;
};

class AliveStage
{
public:
    static constexpr double largestBusAmount = 4.0;

    // latency: the chain's total latency, after which the dip is made up;
    // aliveOn: the "alive" switch, where its ramp starts.
    void prepare (const juce::dsp::ProcessSpec& spec, float latency, bool aliveOn);
    void reset() noexcept;

    // Detects on the driven input and, while alive runs, divides it by the
    // dip gain; reads and publishes the console's load.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const AliveControls& controls, const ChainConsole& console) noexcept;

    // After the chain's latency: the dip's make-up.
    void applyMakeUp (juce::dsp::AudioBlock<float> block) const noexcept;

    // The stereo tilt, on two channels only.
    void applyTilt (juce::dsp::AudioBlock<float> block, const AliveControls& controls) noexcept;

    // Restarts every follower that became non-finite.
    void recover() noexcept;

private:
    static constexpr int maximumLatency = 2048;

    AliveEngine engine;
    AliveGainDelay gainDelay { maximumLatency };
    juce::AudioBuffer<float> gainBuffer;
    StereoTilt tilt;
    float busAmount = 1.0f;
    int tailSamples = 0;
    bool running = false;
};
} // namespace velmor::pre
