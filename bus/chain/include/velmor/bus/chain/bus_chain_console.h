#pragma once

#include "velmor/console/audio_side.h"

#include <cstdint>

namespace velmor::bus
{
// What the block frame tells the chain about the console for one block.
struct BusChainConsole
{
    const console::AudioSide* audio = nullptr; // null: no console link
    bool uniqueBus = false;                    // this bus is its console's one live mix bus
    bool heard = true;                         // false: the output is not heard (fully dry); meters and gain match are left alone
    std::uint32_t now = 0;                     // the block's millisecond counter
};
} // namespace velmor::bus
