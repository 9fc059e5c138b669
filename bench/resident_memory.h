#pragma once

#include <fstream>
#include <unistd.h>

namespace velmor::bench
{
// Resident memory of this process in bytes.
inline double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (::sysconf (_SC_PAGESIZE));
}
} // namespace velmor::bench
