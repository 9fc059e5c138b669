// The circuit table: each row must select the colour kernel written for the
// circuit of its caption, and the host's "model" choice must reach every
// circuit once, in the order saved sessions store.

#include "velmor/pre/colour_kernels.h"
#include "support/colour_kernels/colour_kernels.h"

#include "velmor/common/circuits.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
using velmor::pre::CircuitColourKernel;

TEST (CircuitTable, ChoiceIndicesReachEveryCircuitOnceAndConvertBothWays)
{
    std::set<velmor::Circuit> reached;
    for (int index = 0; index < velmor::numCircuits; ++index)
    {
        const auto circuit = velmor::circuitOfChoice (index);
        reached.insert (circuit);
        EXPECT_EQ (velmor::choiceIndexOf (circuit), index) << velmor::definitionOf (circuit).caption;
        EXPECT_STREQ (velmor::circuitCaptions[static_cast<std::size_t> (index)], velmor::definitionOf (circuit).caption);
    }
    EXPECT_EQ (reached.size(), static_cast<std::size_t> (velmor::numCircuits));
}

// Saved sessions store the place in the "model" choice: it must never move.
TEST (CircuitTable, TheChoiceOrderIsTheStoredOne)
{
    const char* stored[] { "12", "TR", "GR", "P1", "73", "25", "RED", "4K" };
    for (int index = 0; index < velmor::numCircuits; ++index)
        EXPECT_STREQ (velmor::definitionOf (velmor::circuitOfChoice (index)).caption, stored[index]) << "choice " << index;
}

TEST (CircuitTable, EachCaptionsRowSelectsThatCircuitsColourKernel)
{
    const std::map<std::string, CircuitColourKernel> kernelOfCaption {
        { "12", velmor::pre::circuitColour12 }, { "73", velmor::pre::circuitColour73 }, { "P1", velmor::pre::circuitColourP1 },
        { "25", velmor::pre::circuitColour25 }, { "GR", velmor::pre::circuitColourGR }, { "TR", velmor::pre::circuitColourTR },
        { "RED", velmor::pre::circuitColourRed }, { "4K", velmor::pre::circuitColour4K },
    };

    for (const auto& circuit : velmor::circuits)
    {
        ASSERT_EQ (kernelOfCaption.count (circuit.caption), 1u) << circuit.caption;
        EXPECT_EQ (velmor::pre::circuitColourKernel (circuit.circuit), kernelOfCaption.at (circuit.caption)) << circuit.caption;
    }
}

TEST (CircuitTable, ChoiceIndicesOutsideTheChoiceAreClamped)
{
    EXPECT_EQ (velmor::circuitOfChoice (-1), velmor::circuitOfChoice (0));
    EXPECT_EQ (velmor::circuitOfChoice (8), velmor::circuitOfChoice (7));
}
} // namespace
