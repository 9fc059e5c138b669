#pragma once

#include "velmor/console/compare_types.h"
#include "velmor/console/link_readings.h"

#include <cstdint>

namespace velmor::console
{
// A console read from outside it, as a host-side tool (the session renderer)
// watches the plug-ins' console: the blocks are opened without claiming any
// entry, so the watcher is counted in no console, and nothing is written.
struct ConsoleWatch
{
    CompareStatus compare; // live mix buses, ORIGINAL or PROCESSED
    PreActivity strips;    // channel strips in the console, as the mix bus counts them
    ToneValues tone;       // the Pre Drive and alive amount the strips read from the mix bus
};

ConsoleWatch watchConsole (std::uint64_t consoleId);
} // namespace velmor::console
