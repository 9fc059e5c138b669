/*
 * Checks the tables and helpers the colour kernels read, each against a value computed straight
 * from its definition. It covers the harmonic tables against the Chebyshev series of their
 * coefficients, Hermite lookup at the ends and beyond, and the decibel conversions at their floors
 * and with NaN. It also covers the power-curve tables, the 17- and 49-entry linear interpolators,
 * the tanh shaper at amounts 0 and 1, and the drive table rows derived from circuitDrive and
 * circuitBias.
 */
#include "circuit_rows.h"
#include "velmor/pre/colour_kernels.h"
#include "support/colour_kernels/colour_kernels.h"
#include "pre/colour_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor::pre
{
namespace
{
// Sum of c_j T_(j+2)(x) in double, straight from the definition.
double chebyshevSeries (HarmonicSet set, double x)
{
    const auto& c = harmonicCoefficients (set);
    double sum = 0.0;
    for (size_t j = 0; j < c.size(); ++j)
        sum += c[j] * std::cos (static_cast<double> (j + 2) * std::acos (std::clamp (x, -1.0, 1.0)));
    return sum;
}

TEST (HarmonicTables, HoldTheChebyshevSeriesOfEverySet)
{
    for (int s = 0; s < static_cast<int> (HarmonicSet::count); ++s)
    {
        const auto set = static_cast<HarmonicSet> (s);
        const auto& table = harmonicTable (set);
        for (int i : { 0, 1, 4096, 8192, 12000, 16383, 16384 })
        {
            // Entries are 1/8192 apart: entry 0 is -1, entry 8192 is 0 and entry 16384 is 1.
            const double x = i / 8192.0 - 1.0;
            // The tolerance is 2e-5 absolute plus 1e-5 relative to the series value.
            EXPECT_NEAR (table[static_cast<size_t> (i)].value, chebyshevSeries (set, x), 2e-5 + 1e-5 * std::abs (chebyshevSeries (set, x)))
                << "set " << s << " entry " << i;
        }

        // Between entries, the Hermite lookup follows the series itself.
        for (double x : { -0.99991, -0.5000305, 0.123457, 0.7777777 })
            EXPECT_NEAR (lookupHermite (table, static_cast<float> (x)), chebyshevSeries (set, x), 1e-4 * (1.0 + std::abs (chebyshevSeries (set, x))))
                << "set " << s << " x " << x;
    }
}

TEST (LookupHermite, ReturnsTheEntriesAtTheEndsAndTheCentreAndClampsBeyond)
{
    const auto& table = harmonicTable (HarmonicSet::seventyThreeHigh);
    struct Case { float x; size_t entry; };
    for (const auto& c : { Case { -1.0f, 0 }, Case { 0.0f, 8192 }, Case { 1.0f, 16384 }, Case { -3.0f, 0 }, Case { 7.5f, 16384 } })
        EXPECT_FLOAT_EQ (lookupHermite (table, c.x), table[c.entry].value) << "x " << c.x;

    // NaN gives entry 0, the same result as x = -1.
    EXPECT_EQ (lookupHermite (table, std::numeric_limits<float>::quiet_NaN()), table[0].value);
}

TEST (DecibelConversions, EdgeCases)
{
    struct Case { float amplitude; float floor; float expected; float tolerance; };
    // Zero, negative input and anything under the floor return the floor. 1e-7 is -140 dB, below
    // -120 dB.
    const Case toDb[] {
        { 1.0f, -120.0f, 0.0f, 0.0f },
        { 0.5f, -120.0f, -6.0206f, 1e-4f },
        { 0.0f, -120.0f, -120.0f, 0.0f },
        { -0.3f, -120.0f, -120.0f, 0.0f },
        { 1.0e-7f, -120.0f, -120.0f, 0.0f }, // below the floor
        { 3.7f, -120.0f, 20.0f * std::log10 (3.7f), 2e-4f },
        { 1.0e-39f, -1000.0f, 20.0f * std::log10 (1.0e-39f), 1e-3f }, // denormal: computed directly
    };
    for (const auto& c : toDb)
        EXPECT_NEAR (linearToDecibels (c.amplitude, c.floor), c.expected, c.tolerance) << "amplitude " << c.amplitude;

    EXPECT_EQ (linearToDecibels (std::numeric_limits<float>::quiet_NaN(), -120.0f), -120.0f);

    // -6 dB falls exactly on entry 2048 of the gain table.
    EXPECT_EQ (decibelsToLinear (-6.0f), decibelTables().gains[2048]);
    EXPECT_NEAR (decibelsToLinear (-6.0f), 0.501f, 1e-3f);
    // -100 dB and NaN both give exactly 0.
    EXPECT_EQ (decibelsToLinear (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToLinear (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (decibelsToLinear (3.0f), std::pow (10.0f, 3.0f / 20.0f));
    EXPECT_NEAR (decibelsToLinear (-1.5f), std::pow (10.0f, -1.5f / 20.0f), 2e-6f);
    EXPECT_EQ (decibelsToLinear (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (PowerCurves, FollowTheirExponent)
{
    struct Case { PowerCurve curve; float exponent; };
    for (const auto& c : { Case { PowerCurve::fourK, 1.18f }, Case { PowerCurve::seventyThree, 4.45f }, Case { PowerCurve::p1, 1.2f },
                           Case { PowerCurve::twentyFive, 2.07f }, Case { PowerCurve::grLevel, 1.34f }, Case { PowerCurve::grBlend, 1.25f } })
    {
        const auto& table = powerCurveTable (c.curve);
        EXPECT_EQ (table.exponent, c.exponent);
        // Input is clamped: below 0 gives exactly 0 and above 1 gives exactly 1.
        EXPECT_EQ (lookupPowerCurve (table, -0.5f), 0.0f);
        EXPECT_EQ (lookupPowerCurve (table, 1.5f), 1.0f);
        for (float x : { 1.0e-4f, 0.001f, 0.25f, 0.5001f, 0.9f, 0.99999f })
            EXPECT_NEAR (lookupPowerCurve (table, x), std::pow (x, c.exponent), 2e-6f) << "p " << c.exponent << " x " << x;
    }
}

TEST (InterpolationTables, ClampAndInterpolateLinearly)
{
    // Out-of-range indices return the end entries exactly. Index 15.5 is halfway between entries
    // 15 (10.030185) and 16 (18.450518).
    EXPECT_EQ (interpolate17 (amountTable25, -2.0f), 0.02f);
    EXPECT_EQ (interpolate17 (amountTable25, 30.0f), 18.450518f);
    EXPECT_FLOAT_EQ (interpolate17 (amountTable25, 15.5f), 0.5f * (10.030185f + 18.450518f));
    // Index 47.25 lies a quarter of the way from entry 47 to entry 48.
    EXPECT_FLOAT_EQ (interpolate49 (gainDbTableGR, 47.25f), -5.0768623f + 0.25f * (-5.983925f + 5.0768623f));
    EXPECT_EQ (interpolate49 (amountTableGR, 48.0f), 41.06638f);
}

TEST (CircuitTanhShaper, AmountZeroPassesAndFullAmountIsNormalisedAtOne)
{
    for (int kind = 0; kind < 8; ++kind)
    {
        for (float a : { -0.7f, 0.0f, 0.3f, 1.2f })
            EXPECT_EQ (circuitTanhShaper (a, circuitAt (kind), 0.0f), a);
        EXPECT_NEAR (circuitTanhShaper (1.0f, circuitAt (kind), 1.0f), 1.0f, 1e-6f) << "kind " << kind;
        // At amount 1, input 1 maps to 1, and a far larger input stays within 1.35.
        EXPECT_LE (std::abs (circuitTanhShaper (100.0f, circuitAt (kind), 1.0f)), 1.35f);
    }
}

TEST (CircuitDriveTable, RowsFollowDriveAndBias)
{
    for (size_t kind = 0; kind < 8; ++kind)
    {
        const double d = circuitDrive[kind], b = circuitBias[kind];
        const auto& row = circuitDriveTable()[kind];
        // The rows are recomputed in double from each kind's drive d and bias b, then rounded to
        // float.
        EXPECT_FLOAT_EQ (row.symmetricNorm, static_cast<float> (std::tanh (d)));
        EXPECT_FLOAT_EQ (row.asymmetricOffset, static_cast<float> (std::tanh (d * b)));
        EXPECT_FLOAT_EQ (row.asymmetricNorm, static_cast<float> (std::tanh (d * (1 + b)) - std::tanh (d * b)));
    }
}
} // namespace
} // namespace velmor::pre
