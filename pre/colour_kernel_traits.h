#pragma once

// What a circuit's colour kernel takes from its row: the form it runs and the
// constants that set it apart on the shared skeleton, level-gain slope and
// offset (k1, k0), how much the low-frequency share tames the shaper (ks),
// the drive index where the shaper starts (b0), and whether the kernel has a
// separable harmonic component. Shared by the per-sample kernels and the
// block forms so both compute the same thing.

#include "velmor/common/circuits.h"

namespace velmor::pre::detail
{
template <Circuit kernelCircuit>
struct KernelTraits
{
    static constexpr Circuit circuit = kernelCircuit;
    static constexpr ColourKernelForm form = definitionOf (circuit).kernelForm;
    static constexpr float k1 = definitionOf (circuit).kernel.k1;
    static constexpr float k0 = definitionOf (circuit).kernel.k0;
    static constexpr float ks = definitionOf (circuit).kernel.ks;
    static constexpr float b0 = definitionOf (circuit).kernel.b0;
    static constexpr bool writesHarmonic = definitionOf (circuit).capturesHarmonics;
};

using Traits12 = KernelTraits<Circuit::api512>;
using Traits73 = KernelTraits<Circuit::neve1073>;
using TraitsP1 = KernelTraits<Circuit::aDesignsP1>;
using Traits25 = KernelTraits<Circuit::electrodyne25>;
using TraitsGR = KernelTraits<Circuit::greatRiver>;
using TraitsRed = KernelTraits<Circuit::focusriteRed>;
using Traits4K = KernelTraits<Circuit::ssl4000>;

// 1 - b0 in single precision, the span over which the shaper fades in.
template <typename Traits>
constexpr float shaperSpan = 1.0f - Traits::b0;
} // namespace velmor::pre::detail
