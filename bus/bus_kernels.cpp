/*
 * Returns the AVX2 kernel table when the processor reports AVX2 and FMA, otherwise the baseline
 * one.
 */
#include "velmor/bus/bus_kernels.h"

#include "velmor/common/cpu_features.h"

namespace velmor::bus
{
const BusKernels& busKernels() noexcept
{
    return cpuHasAvx2AndFma() ? detail::busKernelsAvx2 : detail::busKernelsBaseline;
}
} // namespace velmor::bus
