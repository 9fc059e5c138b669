#pragma once

// VELMOR_UNROLL (n) before a loop asks the compiler to unroll it n times
// (completely, for the kernels' loops over registers: then every index into
// an array of accumulators is a constant and the array lives in registers).
// Each compiler's own spelling; a compiler without one unrolls by its own
// judgement.

#define VELMOR_UNROLL_STRINGIFY(x) #x

#if defined(__clang__)
#define VELMOR_UNROLL(n) _Pragma (VELMOR_UNROLL_STRINGIFY (unroll n))
#elif defined(__GNUC__)
#define VELMOR_UNROLL(n) _Pragma (VELMOR_UNROLL_STRINGIFY (GCC unroll n))
#else
#define VELMOR_UNROLL(n)
#endif
