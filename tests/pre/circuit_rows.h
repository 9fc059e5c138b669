#pragma once

// Cases that number circuits by their row in the circuit table.

#include "velmor/common/circuits.h"

#include <cstddef>

namespace velmor::pre
{
inline Circuit circuitAt (int row)
{
    return circuits.at (static_cast<std::size_t> (row)).circuit;
}
} // namespace velmor::pre::test
