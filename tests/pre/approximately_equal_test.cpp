/*
 * Checks that approximatelyEqual accepts values within a float-epsilon-scaled relative tolerance
 * or a tiny absolute one, and that setDelayWithinMaximum clamps a requested delay to the line's
 * size, turning non-finite requests into zero.
 */
#include "pre/approximately_equal.h"
#include "velmor/pre/delay_line_helpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::pre
{
namespace
{
TEST (ApproximatelyEqual, AbsoluteAndRelativeTolerance)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float eps = std::numeric_limits<float>::epsilon();
    constexpr float tiny = std::numeric_limits<float>::min();

    struct Case { float a; float b; bool equal; };
    // One epsilon apart is equal but four apart is not; infinity equals only itself, and NaN
    // equals nothing, not even NaN.
    const Case cases[] {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + eps, true },
        { 1.0f, 1.0f + 4.0f * eps, false },
        { 15.848932f, 15.848932f * (1.0f + 0.5f * eps), true },
        { 0.0f, tiny * 0.5f, true }, // within the absolute tolerance
        { 0.0f, tiny * 4.0f, false },
        { inf, inf, true },
        { inf, 1.0e30f, false },
        { nan, nan, false },
        { nan, 1.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;

    // Third argument is absolute, fourth relative: 101 lies within 0.01 × 100, while 102 exceeds
    // both 1 and 1.
    EXPECT_TRUE (approximatelyEqualWithin (100.0, 100.5, 1.0, 0.0));
    EXPECT_TRUE (approximatelyEqualWithin (100.0, 101.0, 0.0, 0.01));
    EXPECT_FALSE (approximatelyEqualWithin (100.0, 102.0, 1.0, 0.01));
}

TEST (SetDelayWithinMaximum, LimitsToTheDelayLineAndMapsNonFiniteToZero)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line (512);
    line.prepare ({ 48000.0, 64, 1 });

    struct Case { double requested; float expected; };
    // Infinity maps to 0 like NaN, not to the 512-sample maximum.
    for (const auto& c : { Case { 100.5, 100.5f }, Case { 4096.0, 512.0f }, Case { -3.0, 0.0f },
                           Case { std::numeric_limits<double>::quiet_NaN(), 0.0f }, Case { std::numeric_limits<double>::infinity(), 0.0f } })
    {
        setDelayWithinMaximum (line, c.requested);
        EXPECT_EQ (line.getDelay(), c.expected) << c.requested;
    }
}
} // namespace
} // namespace velmor::pre
