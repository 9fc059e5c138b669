#pragma once

#include <algorithm>

namespace velmor::bus
{
// Three-point blend by the mix bus's character value 0..2: OPEN a at 0, IRON b
// at 1, PUNCH d at 2, linear in between.
template <typename T>
inline T characterBlend (T character, T open, T iron, T punch) noexcept
{
    const T c = std::clamp (character, T (0), T (2));
    if (c <= T (1))
        return open + (iron - open) * c;
    return iron + (punch - iron) * (c - T (1));
}
} // namespace velmor::bus
