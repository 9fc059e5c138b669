#include "block_clock.h"

#include <windows.h>

namespace velmor::session
{
namespace
{
double counterSecondsPerTick() noexcept
{
    LARGE_INTEGER frequency {};
    ::QueryPerformanceFrequency (&frequency);
    return 1.0 / static_cast<double> (frequency.QuadPart);
}
} // namespace

// The wall time of each block, by the performance counter (100 ns steps or
// finer). The thread's own CPU time is not usable for one block here: the
// thread times (GetThreadTimes, and the C library's thread CPU clock built on
// them) advance in scheduler ticks of about 10 ms, so nearly every block read
// 0, and QueryThreadCycleTime, fine on Windows itself, returns nothing usable
// under Wine. Wall time also counts any time the thread waited for a core:
// on a quiet machine, with the renderer on a core of its own, it is the CPU
// time; on a busy one it reads high.
double blockClockSeconds() noexcept
{
    static const double secondsPerTick = counterSecondsPerTick();
    LARGE_INTEGER now {};
    ::QueryPerformanceCounter (&now);
    return static_cast<double> (now.QuadPart) * secondsPerTick;
}

const char* blockClockHeading() noexcept
{
    return "Time per instance (wall clock), share of real time (median / worst block)";
}
} // namespace velmor::session
