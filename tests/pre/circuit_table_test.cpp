// The circuit table ties each model index to its kind: the kind must select
// the colour kernel written for the circuit of that caption, and model index
// and kind must convert both ways.

#include "pre/colour_kernels.h"

#include "common/circuits.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
using velmor::pre::CircuitColourKernel;

TEST (CircuitTable, KindsAreEachUsedOnceAndConvertBothWays)
{
    std::set<int> kinds;
    for (int index = 0; index < velmor::numCircuits; ++index)
    {
        const int kind = velmor::circuitKindOf (index);
        kinds.insert (kind);
        EXPECT_EQ (velmor::circuitModelIndexOf (static_cast<velmor::CircuitKind> (kind)), index) << velmor::circuitFacts (index).caption;
    }
    EXPECT_EQ (kinds, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (CircuitTable, EachCaptionsKindSelectsThatCircuitsColourKernel)
{
    const std::map<std::string, CircuitColourKernel> kernelOfCaption {
        { "12", velmor::pre::circuitColour12 }, { "73", velmor::pre::circuitColour73 }, { "P1", velmor::pre::circuitColourP1 },
        { "25", velmor::pre::circuitColour25 }, { "GR", velmor::pre::circuitColourGR }, { "TR", velmor::pre::circuitColourTR },
        { "RED", velmor::pre::circuitColourRed }, { "4K", velmor::pre::circuitColour4K },
    };

    for (const auto& circuit : velmor::circuitTable)
    {
        ASSERT_EQ (kernelOfCaption.count (circuit.caption), 1u) << circuit.caption;
        EXPECT_EQ (velmor::pre::circuitColourKernel (static_cast<int> (circuit.kind)), kernelOfCaption.at (circuit.caption))
            << circuit.caption;
    }
}

TEST (CircuitTable, ModelIndicesOutsideTheTableAreClamped)
{
    EXPECT_EQ (velmor::circuitKindOf (-1), velmor::circuitKindOf (0));
    EXPECT_EQ (velmor::circuitKindOf (8), velmor::circuitKindOf (7));
}
} // namespace
