/*
 * Looks in the remembered answers first, so only a process not yet seen costs a system check,
 * whose answer is kept while room remains.
 */
#include "liveness.h"

namespace velmor::console
{
bool LivenessCache::isAlive (ProcessId processId) noexcept
{
    for (int i = 0; i < used; ++i)
        if (answers[i].processId == processId)
            return answers[i].alive;

    const bool alive = isProcessAlive (processId);
    ++checks;

    if (used < capacity)
        answers[used++] = { processId, alive };

    return alive;
}
} // namespace velmor::console
