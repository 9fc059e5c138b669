#include "velmor/common/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The mix bus's per-sample maths must give the same bits on every system (a
// session moved between Linux and Windows keeps its sound to the bit) and
// stay as precise as a good C library, so the sound on either system is the
// one it was tuned with.
namespace
{
using namespace velmor;

// Evenly spread points of [lowest, highest], a fixed set on every system.
template <typename Visit>
void sweep (double lowest, double highest, int points, Visit&& visit)
{
    for (int i = 0; i <= points; ++i)
        visit (lowest + (highest - lowest) * i / points);
}

std::uint64_t fingerprint (std::uint64_t hash, float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return (hash ^ bits) * 0x100000001b3ull;
}

double unitsInTheLastPlace (double value, double reference)
{
    const double ulp = std::nextafter (std::fabs (reference), std::numeric_limits<double>::infinity()) - std::fabs (reference);
    return std::fabs (value - reference) / ulp;
}

struct Range
{
    const char* what;
    double lowest, highest;
};

TEST (PortableMath, TanhIsTheCorrectlyRoundedSinglePrecisionValue)
{
    const Range ranges[] = {
        { "tiny", -1.0e-3, 1.0e-3 },
        { "small", -0.6, 0.6 },
        { "shaping", -6.0, 6.0 },
        { "saturated", -12.0, 12.0 },
    };

    for (const auto& range : ranges)
    {
        int wrong = 0;
        sweep (range.lowest, range.highest, 100000, [&] (double point) {
            const auto x = static_cast<float> (point);
            wrong += portable::tanh (x) != static_cast<float> (std::tanh (static_cast<long double> (x)));
        });
        EXPECT_EQ (wrong, 0) << range.what;
    }
}

TEST (PortableMath, TanhAtItsEdges)
{
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ (portable::tanh (infinity), 1.0f);
    EXPECT_EQ (portable::tanh (-infinity), -1.0f);
    EXPECT_EQ (portable::tanh (1.0e6f), 1.0f);
    EXPECT_TRUE (std::signbit (portable::tanh (-0.0f)));
    EXPECT_EQ (portable::tanh (-0.0f), 0.0f);
    EXPECT_TRUE (std::isnan (portable::tanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (portable::tanh (1.0e-30f), 1.0e-30f);
}

TEST (PortableMath, ExpAndExpm1AreWithinAUnitOrTwoInTheLastPlace)
{
    const Range ranges[] = {
        { "decibel gains", -12.0, 4.0 },
        { "filter coefficients", -1.0e-2, 0.0 },
        { "wide", -700.0, 700.0 },
    };

    for (const auto& range : ranges)
    {
        double worstExp = 0.0, worstExpm1 = 0.0;
        sweep (range.lowest, range.highest, 100000, [&] (double x) {
            const auto e = static_cast<long double> (x);
            worstExp = std::max (worstExp, unitsInTheLastPlace (portable::exp (x), static_cast<double> (std::exp (e))));
            worstExpm1 = std::max (worstExpm1, unitsInTheLastPlace (portable::expm1 (x), static_cast<double> (std::expm1 (e))));
        });
        EXPECT_LE (worstExp, 1.0) << range.what;
        EXPECT_LE (worstExpm1, 2.0) << range.what;
    }

    EXPECT_EQ (portable::exp (0.0), 1.0);
    EXPECT_EQ (portable::expm1 (0.0), 0.0);
    EXPECT_EQ (portable::exp (-800.0), 0.0);
    EXPECT_EQ (portable::exp (710.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (portable::expm1 (-50.0), -1.0);
    EXPECT_GT (portable::exp (-744.0), 0.0) << "results in the subnormal range";
}

// The same bits on every system: a fingerprint of one sweep, the same value
// on Linux and under Windows. A change here changes the mix bus's sound.
TEST (PortableMath, TanhGivesTheSameBitsOnEverySystem)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    sweep (-10.0, 10.0, 200000, [&] (double x) { hash = fingerprint (hash, portable::tanh (static_cast<float> (x))); });
    sweep (-0.01, 0.01, 20000, [&] (double x) { hash = fingerprint (hash, portable::tanh (static_cast<float> (x))); });
    EXPECT_EQ (hash, 15423455876148383781ull);
}
} // namespace
