// The mix bus's kernels for every x86-64 processor (SSE2).

#include "bus_kernel_bodies.h"

namespace velmor::bus::detail
{
const BusKernels busKernelsBaseline = kernels::table<velmor::simd::Sse2Float8>();
} // namespace velmor::bus::detail
