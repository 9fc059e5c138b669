#pragma once

#include <cstdint>

namespace velmor::console
{
// A new console id: the thread's juce::Random 64-bit value (first 32-bit draw
// the high half, second the low half); 0 (no console) is replaced by 1. A mix
// bus draws one for the console it starts.
std::uint64_t makeConsoleId();
} // namespace velmor::console
