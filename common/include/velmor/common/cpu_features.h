#pragma once

#if defined(_MSC_VER) && ! defined(__clang__)
#include <intrin.h>
#endif

namespace velmor
{
namespace detail
{
// The question put to the processor, in each compiler's own words. Both ask
// the same thing: AVX2 and FMA instructions, and an operating system that
// saves the 256-bit registers across thread switches.
inline bool detectAvx2AndFma() noexcept
{
#if defined(_MSC_VER) && ! defined(__clang__)
    int registers[4] {};
    __cpuid (registers, 0);
    if (registers[0] < 7)
        return false;
    __cpuid (registers, 1);
    const unsigned ecx = static_cast<unsigned> (registers[2]);
    const bool fma = (ecx & (1u << 12)) != 0;
    const bool osSavesVectorState = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    if (! fma || ! osSavesVectorState || ! avx)
        return false;
    if ((_xgetbv (0) & 0x6u) != 0x6u) // SSE and AVX state
        return false;
    __cpuidex (registers, 7, 0);
    return (static_cast<unsigned> (registers[1]) & (1u << 5)) != 0;
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // GCC and clang: the runtime's CPU model, which checks the operating
    // system's register saving too.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

// AVX-512 Foundation (with AVX2 and FMA, asked above), and an operating
// system that saves the opmask and 512-bit registers across thread switches.
inline bool detectAvx512() noexcept
{
#if defined(_MSC_VER) && ! defined(__clang__)
    if (! detectAvx2AndFma())
        return false;
    if ((_xgetbv (0) & 0xe6u) != 0xe6u) // SSE, AVX, opmask and both halves of the ZMM state
        return false;
    int registers[4] {};
    __cpuidex (registers, 7, 0);
    return (static_cast<unsigned> (registers[1]) & (1u << 16)) != 0;
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The runtime's CPU model counts AVX-512 only when the operating system
    // saves its registers.
    __builtin_cpu_init();
    return detectAvx2AndFma() && __builtin_cpu_supports ("avx512f");
#else
    return false;
#endif
}
} // namespace detail

// Whether the running CPU has AVX2 and FMA, the instruction sets of the fast
// kernels picked at run time (the neural models' layers, the channel strip's
// colour kernels). Asked once per process.
inline bool cpuHasAvx2AndFma() noexcept
{
    static const bool available = detail::detectAvx2AndFma();
    return available;
}

// Whether the running CPU has AVX-512, the instruction set of the neural
// models' widest kernels. Asked once per process.
inline bool cpuHasAvx512() noexcept
{
    static const bool available = detail::detectAvx512();
    return available;
}
} // namespace velmor
