#pragma once

#include "velmor/console/audio_side.h"

#include <cstdint>

namespace velmor::pre
{
// What the block frame tells the chain about the console for one block.
struct ChainConsole
{
    console::AudioSide* audio = nullptr; // null: no console link
    bool toneLinkValid = false;          // one live mix bus in this strip's console
    bool publish = false;                // the chain may publish this strip's load
    bool heard = true;                   // false: the output is not heard (fully dry); meters and gain match are left alone
    std::uint32_t now = 0;               // the block's millisecond counter
    float preDriveDb = 0.0f;             // the mix bus's Pre Drive
    float aliveAmount = 1.0f;            // the mix bus's alive amount
};
} // namespace velmor::pre
