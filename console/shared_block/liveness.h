#pragma once

#include "velmor/platform/process_identity.h"

#include <cstdint>

namespace velmor::console
{
using platform::ProcessId;

// Whether the process still runs (see platform::isProcessAlive): a failed or
// denied check counts as alive, so an entry of a live process is never freed.
inline bool isProcessAlive (ProcessId processId) noexcept { return platform::isProcessAlive (processId); }

// Liveness answers remembered for the length of one operation. An operation
// under the directory lock may look at 160 entries while its 5 ms run out,
// and every answer costs system calls; one answer per process is enough,
// since a process that has died stays dead and one that dies during the
// operation is found by the next. Fixed storage: no allocation.
class LivenessCache
{
public:
    bool isAlive (ProcessId processId) noexcept;

    // System checks made so far (distinct processes asked).
    int checksMade() const noexcept { return checks; }

    void clear() noexcept { used = 0; checks = 0; }

private:
    // Enough for every entry of the largest block plus the lock holder.
    static constexpr int capacity = 192;

    struct Answer
    {
        ProcessId processId;
        bool alive;
    };

    Answer answers[capacity];
    int used = 0;
    int checks = 0;
};
} // namespace velmor::console
