#include "block_clock.h"

#include <time.h>

namespace velmor::session
{
// The thread's CPU time (nanosecond steps): time the thread spent waiting for
// a core on a busy machine does not count.
double blockClockSeconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

const char* blockClockHeading() noexcept
{
    return "CPU per instance, share of real time (median / worst block)";
}
} // namespace velmor::session
