// The mix bus's kernels for processors with AVX2. This source alone is
// compiled for that instruction set (-mavx2 -mfma, /arch:AVX2); it runs only
// after the processor was asked.

#include "bus_kernel_bodies.h"

#if ! VELMOR_SIMD_HAS_AVX2
#error "bus_kernels_avx2.cpp must be compiled for AVX2"
#endif

namespace velmor::bus::detail
{
const BusKernels busKernelsAvx2 = kernels::table<velmor::simd::Avx2Float8>();
} // namespace velmor::bus::detail
