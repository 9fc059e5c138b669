#pragma once

namespace velmor
{
// Whether the running CPU has AVX2 and FMA, the instruction sets of the fast
// kernels picked at run time (the neural models' layers, the channel strip's
// colour kernels). Asked once per process.
inline bool cpuHasAvx2AndFma() noexcept
{
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return available;
}
} // namespace velmor
