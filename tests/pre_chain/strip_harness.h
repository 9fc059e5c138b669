#pragma once

// A channel strip as the processor drives it: the chain inside its block
// frame, fed whole signals in host blocks of any size, with a hook that
// changes parameters or bypass at chosen sample positions.

#include "velmor/pre/chain/pre_block_frame.h"
#include "velmor/pre/chain/pre_chain.h"

#include "support/test_signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace velmor::pre::test
{
using namespace velmor::test;

struct Strip
{
    PreChain chain;
    PreBlockFrame frame;
    PreParameterSnapshot parameters;
    bool bypassed = false;

    void prepare (double rate, int block = 512, int channels = 2)
    {
        chain.prepare (rate, block, channels, parameters);
        frame.prepare (chain, true);
    }

    // Changes made by the hook apply from the host block that starts at pos.
    using Hook = std::function<void (long pos, Strip&)>;

    // Host blocks of hostBlock samples, or of sizes taken in turn from sizes.
    Signal play (const Signal& input, int hostBlock, const Hook& hook = {}, const std::vector<int>& sizes = {})
    {
        return renderInBlocks (input, hostBlock, sizes, [&] (long pos) { if (hook) hook (pos, *this); },
                               [&] (juce::AudioBuffer<float>& block) { frame.process (block, bypassed, chain, parameters, nullptr); });
    }
};

inline std::unique_ptr<Strip> makeStrip (double rate, const PreParameterSnapshot& parameters = {}, int block = 512, int channels = 2)
{
    auto strip = std::make_unique<Strip>();
    strip->parameters = parameters;
    strip->prepare (rate, block, channels);
    return strip;
}

} // namespace velmor::pre::test
