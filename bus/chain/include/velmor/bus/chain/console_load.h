#pragma once

// The console's load on the mix bus: the live channel strips' summed load
// telemetry, turned into the supply sag the bus's breathe and activity feel.

#include "velmor/bus/chain/bus_chain_console.h"

namespace velmor::bus
{
// What the console's channel strips ask of the mix bus for one sub-block.
struct ConsoleLoad
{
    int livePreCount = 0; // channel strips whose load was read
    float sag = 0.0f;     // 0..1: 0 with no strip read
};

// Audio thread: the strips' telemetry, read only with "mixlink" on and only
// by the console's one mix bus; otherwise no strip and no sag. Takes no lock.
ConsoleLoad readConsoleLoad (bool mixLink, const BusChainConsole& console) noexcept;

// The supply sag of a summed strip load: 1 - e^(-0.34 s), the sum held to
// 0..16 (0 when not finite).
float consoleSag (float loadSum) noexcept;
} // namespace velmor::bus
