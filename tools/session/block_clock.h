#pragma once

// The clock that times each instance's processBlock call on the rendering
// thread: one body per system (block_clock_posix.cpp, block_clock_win32.cpp).

namespace velmor::session
{
// A reading in seconds; only differences between two readings on the same
// thread mean anything.
double blockClockSeconds() noexcept;

// The report's heading for the figures this clock gives, naming what it counts.
const char* blockClockHeading() noexcept;
} // namespace velmor::session
