#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::pre
{
// Equality within an absolute or a relative tolerance, whichever is larger.
// Non-finite values only compare equal to themselves, so an infinite target is
// never mistaken for a finite one.
template <typename T>
inline bool approximatelyEqualWithin (T a, T b, T absoluteTolerance, T relativeTolerance) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const T difference = std::abs (a - b);
    return difference <= absoluteTolerance
        || difference <= relativeTolerance * std::max (std::abs (a), std::abs (b));
}

// The default tolerance for gain targets: the smallest normal value absolutely,
// one epsilon relatively.
template <typename T>
inline bool approximatelyEqual (T a, T b) noexcept
{
    return approximatelyEqualWithin (a, b, std::numeric_limits<T>::min(), std::numeric_limits<T>::epsilon());
}
} // namespace velmor::pre
