#pragma once

// The test process that started a peer, seen from the peer: its id (the
// owner of the instances the test holds) and whether it still runs (a peer
// left behind by a killed test stops its long runs).

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velmor::testing
{
#ifdef _WIN32
inline std::uint32_t parentProcessId() noexcept
{
    // The parent's id is known only to the native layer.
    struct BasicInformation
    {
        LONG exitStatus;
        void* environmentBlock;
        ULONG_PTR affinityMask;
        LONG basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR inheritedFromUniqueProcessId;
    };

    using Query = LONG (WINAPI*) (HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query> (
        reinterpret_cast<void*> (::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), "NtQueryInformationProcess")));
    BasicInformation info {};

    if (query == nullptr || query (::GetCurrentProcess(), 0 /* ProcessBasicInformation */, &info, sizeof (info), nullptr) < 0)
        return 0;

    return static_cast<std::uint32_t> (info.inheritedFromUniqueProcessId);
}

class ParentWatch
{
public:
    ParentWatch() : parent (::OpenProcess (SYNCHRONIZE, FALSE, parentProcessId())) {}
    ~ParentWatch()
    {
        if (parent != nullptr)
            ::CloseHandle (parent);
    }

    ParentWatch (const ParentWatch&) = delete;
    ParentWatch& operator= (const ParentWatch&) = delete;

    bool isAlive() const noexcept { return parent == nullptr || ::WaitForSingleObject (parent, 0) == WAIT_TIMEOUT; }

private:
    HANDLE parent;
};
#else
inline std::uint32_t parentProcessId() noexcept
{
    return static_cast<std::uint32_t> (::getppid());
}

// A peer whose test died is re-parented: its parent id changes.
class ParentWatch
{
public:
    bool isAlive() const noexcept { return ::getppid() == parent; }

private:
    const pid_t parent = ::getppid();
};
#endif
} // namespace velmor::testing
