// What both builds of the colour kernels' block form read besides the
// load-time tables: the interpolation tables, padded.

#include "colour_kernel_block.h"

#include "colour_tables.h"

#include <algorithm>

namespace velmor::pre::detail
{
namespace
{
template <size_t N>
std::array<float, N + 1> padded (const std::array<float, N>& table)
{
    std::array<float, N + 1> result {};
    std::copy (table.begin(), table.end(), result.begin());
    result[N] = table[N - 1];
    return result;
}
} // namespace

const std::array<float, 18> paddedAmount73 = padded (amountTable73);
const std::array<float, 18> paddedAmountP1 = padded (amountTableP1);
const std::array<float, 18> paddedAmount25 = padded (amountTable25);
const std::array<float, 18> paddedGainDb25 = padded (gainDbTable25);
const std::array<float, 50> paddedAmountGR = padded (amountTableGR);
const std::array<float, 50> paddedGainDbGR = padded (gainDbTableGR);
} // namespace velmor::pre::detail
