/*
 * The system-independent part of SharedMemoryBlock: result names, name checks and move handling.
 * open refuses a zero size or a name resolveLocalName rejects before handing the resolved path to
 * openAt. Moves swap the three members, so the moved-from object ends empty.
 */
#include "velmor/platform/shared_memory_block.h"

#include "velmor/platform/session_namespace.h"

#include <utility>

namespace velmor::platform
{
const char* toString (BlockOpenResult result) noexcept
{
    switch (result)
    {
        case BlockOpenResult::opened:           return "opened";
        case BlockOpenResult::notOpened:        return "notOpened";
        case BlockOpenResult::refused:          return "refused";
        case BlockOpenResult::initLockTimedOut: return "initLockTimedOut";
        case BlockOpenResult::sizeMismatch:     return "sizeMismatch";
        case BlockOpenResult::rejected:         return "rejected";
        case BlockOpenResult::systemError:      return "systemError";
    }

    // Reached only for a value outside the enumerators, such as a cast integer.
    return "unknown";
}

BlockOpenResult SharedMemoryBlock::open (std::string_view blockName,
                                         std::string_view initLockName,
                                         std::size_t size,
                                         int initWaitMs,
                                         const InitialiseOrCheck& initialiseOrCheck)
{
    // Closing first means a refused open leaves this object holding nothing rather than its
    // earlier block.
    close();

    if (size == 0)
        return BlockOpenResult::refused;

    const auto resolved = resolveLocalName (blockName, NamespaceObject::sharedMemory);

    if (! resolved.ok)
        return BlockOpenResult::refused;

    return openAt (resolved.path, initLockName, size, initWaitMs, initialiseOrCheck);
}

void SharedMemoryBlock::swapWith (SharedMemoryBlock& other) noexcept
{
    std::swap (view, other.view);
    std::swap (length, other.length);
    std::swap (system, other.system);
}

SharedMemoryBlock::~SharedMemoryBlock()
{
    close();
}

SharedMemoryBlock::SharedMemoryBlock (SharedMemoryBlock&& other) noexcept
{
    // This object starts empty, so after the swap other holds nothing.
    swapWith (other);
}

SharedMemoryBlock& SharedMemoryBlock::operator= (SharedMemoryBlock&& other) noexcept
{
    if (this != &other)
    {
        // Closing before the swap leaves other empty instead of carrying this object's old block.
        close();
        swapWith (other);
    }

    return *this;
}
} // namespace velmor::platform
