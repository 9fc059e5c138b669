// What both builds of the colour kernels' block form read besides the
// load-time tables: the interpolation tables, padded or paired.

#include "colour_kernel_block.h"

#include "colour_tables.h"

#include <algorithm>

namespace velmor::pre::detail
{
namespace
{
// Copies the N entries and repeats the last one at index N, so a lookup at i = N - 1 can still
// read i + 1; a 17-entry table becomes 18 with result[17] equal to table[16]. N must be at least
// 1.
template <size_t N>
std::array<float, N + 1> padded (const std::array<float, N>& table)
{
    std::array<float, N + 1> result {};
    std::copy (table.begin(), table.end(), result.begin());
    result[N] = table[N - 1];
    return result;
}

template <size_t N>
std::array<InterpolationPairEntry, N> interpolationPair (const std::array<float, N>& first, const std::array<float, N>& second)
{
    std::array<InterpolationPairEntry, N> result {};
    for (size_t i = 0; i < N; ++i)
    {
        // Clamping next to N - 1 gives the last entry steps of first[N - 1] - first[N - 1], that
        // is 0, so no read goes past either table.
        const size_t next = std::min (i + 1, N - 1);
        result[i] = { first[i], first[next] - first[i], second[i], second[next] - second[i] };
    }
    return result;
}
} // namespace

// Built from the 17-entry tables defined in colour_tables.cpp.
const std::array<float, 18> paddedAmount73 = padded (amountTable73);
const std::array<float, 18> paddedAmountP1 = padded (amountTableP1);
// Both sources of each pair must have the same length, since interpolationPair takes one N for the
// two arrays.
const std::array<InterpolationPairEntry, 17> gainDbAndAmount25 = interpolationPair (gainDbTable25, amountTable25);
const std::array<InterpolationPairEntry, 49> gainDbAndAmountGR = interpolationPair (gainDbTableGR, amountTableGR);
} // namespace velmor::pre::detail
