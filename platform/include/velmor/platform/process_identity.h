#pragma once

#include <cstdint>

namespace velmor::platform
{
// Process ids as the shared blocks store them: 32 bits, 0 is never a process.
using ProcessId = std::uint32_t;

// The calling process's id, asked of the system on every call so that a
// forked child never carries its parent's id.
ProcessId currentProcessId() noexcept;

// Whether the process with this id still runs. Uncertain answers (no right to
// look at it, no way to tell) count as alive: an entry of a live process must
// never be taken away, while a dead one merely lingers a little longer.
// Ids the system cannot have (0, or beyond the system's id range) are dead.
// A process that has exited but was not yet reaped by its parent is dead.
bool isProcessAlive (ProcessId processId) noexcept;
} // namespace velmor::platform
