#pragma once

#include <algorithm>
#include <cmath>

namespace velmor
{
// A continuous parameter's range, default and step, written once for both
// plug-ins: the parameter layout is made from it and a block's snapshot
// starts from its default. A block may read a value through its range: a
// value the host cannot send (out of range, not finite) then never reaches
// the chain.
struct ParameterRange
{
    float minimum, maximum, defaultValue;
    float step = 0.1f;

    float hold (float raw) const noexcept { return std::isfinite (raw) ? std::clamp (raw, minimum, maximum) : defaultValue; }
};
} // namespace velmor
