#include "platform/shared_memory_block.h"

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

    return "unknown";
}

SharedMemoryBlock::~SharedMemoryBlock()
{
    close();
}

SharedMemoryBlock::SharedMemoryBlock (SharedMemoryBlock&& other) noexcept
{
    swapWith (other);
}

SharedMemoryBlock& SharedMemoryBlock::operator= (SharedMemoryBlock&& other) noexcept
{
    if (this != &other)
    {
        close();
        swapWith (other);
    }

    return *this;
}
} // namespace velmor::platform
