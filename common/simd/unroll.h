#pragma once

// A loop of a fixed, small trip count spelled out by the compiler: f is
// called with std::integral_constant<int, 0> .. <int, N - 1>, in order. The
// kernels keep arrays of accumulators in registers only when every index into
// them is a constant, which a plain loop gets only from an optimiser's
// unrolling heuristics (or a compiler's own pragma); this holds on every
// compiler. Each call is a separate instantiation called once, so it is
// inlined.

#include "common/simd/float8.h"

#include <type_traits>

// On the lambdas a kernel hands to unrolled: inlined before the compiler
// decides where its arrays live, so accumulators indexed by the loop stay in
// registers (GCC otherwise inlines them late and keeps a copy in memory).
#if defined(_MSC_VER) && ! defined(__clang__)
#define VELMOR_SIMD_INLINE [[msvc::forceinline]]
#else
#define VELMOR_SIMD_INLINE __attribute__ ((always_inline))
#endif
#include <utility>

namespace velmor::simd
{
inline namespace VELMOR_SIMD_TARGET
{
template <int N, typename F>
inline void unrolled (F&& f)
{
    [&]<int... I> (std::integer_sequence<int, I...>) VELMOR_SIMD_INLINE { (f (std::integral_constant<int, I> {}), ...); }(std::make_integer_sequence<int, N> {});
}
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::simd
