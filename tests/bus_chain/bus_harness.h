#pragma once

// A mix bus as the processor drives it: the chain inside its block frame,
// fed whole signals in host blocks of any size, with a hook that changes
// parameters or bypass at chosen sample positions, and optionally attached
// to a console through a real Connection.

#include "velmor/bus/chain/bus_block_frame.h"
#include "velmor/bus/chain/bus_chain.h"

#include "support/test_signals.h"

#include <functional>
#include <memory>

namespace velmor::bus::test
{
using namespace velmor::test;

struct Bus
{
    BusChain chain;
    BusBlockFrame frame;
    BusParameterSnapshot parameters;
    bool bypassed = false;
    console::AudioSide* audio = nullptr;

    void prepare (double rate, int block = 512, bool startProcessed = true)
    {
        chain.prepare (rate, block, 2, parameters);
        frame.prepare (chain, startProcessed);
    }

    // Changes made by the hook apply from the host block that starts at pos.
    using Hook = std::function<void (long pos, Bus&)>;

    Signal play (const Signal& input, int hostBlock, const Hook& hook = {}, const std::vector<int>& sizes = {})
    {
        return renderInBlocks (input, hostBlock, sizes, [&] (long pos) { if (hook) hook (pos, *this); },
                               [&] (juce::AudioBuffer<float>& block) { frame.process (block, bypassed, chain, parameters, audio); });
    }
};

inline std::unique_ptr<Bus> makeBus (double rate, const BusParameterSnapshot& parameters = {}, int block = 512)
{
    auto bus = std::make_unique<Bus>();
    bus->parameters = parameters;
    bus->prepare (rate, block);
    return bus;
}

// Every stage in use: drive, load, iron above 100 %, glue, PUNCH, breathe,
// sweet at 200 %.
inline BusParameterSnapshot everythingOn()
{
    BusParameterSnapshot p;
    p.drive = 80.0f;
    p.load = 90.0f;
    p.iron = 140.0f;
    p.glue = 90.0f;
    p.character = 2.0f;
    p.breathe = 2.0f;
    p.sweetAmount = 200.0f;
    p.busAliveAmount = 400.0f;
    return p;
}

// Every stage that can be switched off is off: what remains is the signal
// delayed through the aligned paths (and the glue and shaper at rest).
inline BusParameterSnapshot transparentSettings()
{
    BusParameterSnapshot p;
    p.drive = 0.0f;
    p.load = 0.0f;
    p.iron = 0.0f;
    p.glue = 0.0f;
    p.alive = false;
    p.sweet = false;
    p.mixLink = false;
    return p;
}
} // namespace velmor::bus::test
