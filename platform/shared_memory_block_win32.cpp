#include "velmor/platform/shared_memory_block.h"

#include "velmor/platform/named_init_lock.h"
#include "win32_text.h"

#include <cstdint>

#include <windows.h>

namespace velmor::platform
{
namespace
{
// The section's size, from the native call the Win32 layer has no
// counterpart of; 0 when it cannot be told.
std::uint64_t sectionSize (HANDLE mapping) noexcept
{
    struct SectionBasicInformation
    {
        void* baseAddress;
        ULONG attributes;
        LARGE_INTEGER size;
    };

    using QuerySection = LONG (WINAPI*) (HANDLE, int, void*, SIZE_T, SIZE_T*);
    static const auto query = reinterpret_cast<QuerySection> (
        reinterpret_cast<void*> (::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), "NtQuerySection")));

    SectionBasicInformation info {};

    if (query == nullptr || query (mapping, 0 /* SectionBasicInformation */, &info, sizeof (info), nullptr) < 0)
        return 0;

    return static_cast<std::uint64_t> (info.size.QuadPart);
}

std::uint64_t wholePages (std::uint64_t bytes) noexcept
{
    constexpr std::uint64_t page = 4096;
    return (bytes + page - 1) / page * page;
}

// Whether an existing mapping of this name was made with this size. Some
// systems report a mapping backed by the paging file in whole pages, so that
// is taken as the same size. The name carries the size, so only a foreign
// object can differ; one that cannot be measured is taken as it is.
bool hasSize (HANDLE mapping, std::size_t size) noexcept
{
    const auto actual = sectionSize (mapping);
    return actual == 0 || actual == size || actual == wholePages (size);
}
} // namespace

BlockOpenResult SharedMemoryBlock::openAt (const std::string& objectPath,
                                           std::string_view initLockName,
                                           std::size_t size,
                                           int initWaitMs,
                                           const InitialiseOrCheck& initialiseOrCheck)
{
    const auto wideName = wideFromUtf8 (objectPath);

    if (wideName.empty())
        return BlockOpenResult::refused;

    // Backed by the paging file; an existing mapping of this name is opened
    // instead, and it starts zero-filled when this call made it.
    const auto size64 = static_cast<std::uint64_t> (size);
    HANDLE handle = ::CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                          static_cast<DWORD> (size64 >> 32), static_cast<DWORD> (size64 & 0xffffffffu),
                                          wideName.c_str());

    if (handle == nullptr)
    {
        // ERROR_INVALID_HANDLE: the name belongs to an object of another
        // kind (a mutex, an event); ERROR_ACCESS_DENIED: to someone else.
        const auto error = ::GetLastError();
        return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED ? BlockOpenResult::refused
                                                                            : BlockOpenResult::systemError;
    }

    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    void* mapping = ::MapViewOfFile (handle, FILE_MAP_ALL_ACCESS, 0, 0, size);

    if (mapping == nullptr || (existed && ! hasSize (handle, size)))
    {
        if (mapping != nullptr)
            ::UnmapViewOfFile (mapping);

        ::CloseHandle (handle);
        return existed ? BlockOpenResult::sizeMismatch : BlockOpenResult::systemError;
    }

    NamedInitLock initLock (initLockName, initWaitMs);

    if (! initLock.isHeld())
    {
        ::UnmapViewOfFile (mapping);
        ::CloseHandle (handle);
        return initLock.timedOut() ? BlockOpenResult::initLockTimedOut : BlockOpenResult::refused;
    }

    if (initialiseOrCheck && ! initialiseOrCheck (mapping, size))
    {
        ::UnmapViewOfFile (mapping);
        ::CloseHandle (handle);
        return BlockOpenResult::rejected;
    }

    initLock.release();
    view = mapping;
    length = size;
    system.mapping = handle;
    return BlockOpenResult::opened;
}

bool SharedMemoryBlock::isStillAtItsName() const noexcept
{
    // A named mapping cannot be taken away from its holders.
    return true;
}

void SharedMemoryBlock::close (int) noexcept
{
    if (view != nullptr)
        ::UnmapViewOfFile (view);

    if (system.mapping != nullptr)
        ::CloseHandle (static_cast<HANDLE> (system.mapping));

    view = nullptr;
    length = 0;
    system.mapping = nullptr;
}
} // namespace velmor::platform
