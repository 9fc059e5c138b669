#pragma once

// The tests' own answer to "does this machine run the AVX2/FMA (or the
// AVX-512) kernels",
// asked independently of the code under test (GCC and clang).

#include <cpuid.h>

namespace velmor::test
{
// What the processor and the operating system offer, read straight from
// CPUID and XGETBV: AVX2 and FMA instructions, and the YMM registers saved
// across thread switches (without that an AVX2 kernel would corrupt state).
inline bool processorRunsAvx2AndFma()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (! __get_cpuid (1, &a, &b, &c, &d))
        return false;
    const bool fma = (c & bit_FMA) != 0;
    const bool osSavesVectorState = (c & bit_OSXSAVE) != 0;
    if (! fma || ! osSavesVectorState)
        return false;
    unsigned xcrLow = 0, xcrHigh = 0;
    __asm__ ("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
    if ((xcrLow & 0x6) != 0x6) // SSE and AVX state
        return false;
    if (! __get_cpuid_count (7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX2) != 0;
}

// AVX-512 Foundation with AVX2 and FMA, and the opmask and 512-bit register
// state saved across thread switches.
inline bool processorRunsAvx512()
{
    if (! processorRunsAvx2AndFma())
        return false;
    unsigned xcrLow = 0, xcrHigh = 0;
    __asm__ ("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
    if ((xcrLow & 0xe6) != 0xe6) // SSE, AVX, opmask and both halves of the ZMM state
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (! __get_cpuid_count (7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX512F) != 0;
}
} // namespace velmor::test
