#pragma once

#include "velmor/common/circuits.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmor::pre
{
// One point of a cubic Hermite table: the value and its slope per table step.
struct HermitePoint
{
    float value;
    float slope;
};

inline constexpr int harmonicTableSteps = 16384;  // entries 0..16384 cover -1..1
inline constexpr int powerCurveTableSteps = 4096; // entries 0..4096 cover 0..1
inline constexpr int decibelTableSteps = 2048;

using HarmonicTable = std::array<HermitePoint, harmonicTableSteps + 1>;

struct PowerCurveTable
{
    std::array<HermitePoint, powerCurveTableSteps + 1> points;
    float exponent;
};

// One step of a Hermite table as the vector kernels read it: the cubic
// value + f (slope + f (c2 + f c3)) between point i and point i + 1, its
// coefficients worked out once in float exactly as the lookups below work
// them out per sample, so a kernel reading them gets the same bits.
struct alignas (16) HermiteSegment
{
    float value, slope, c2, c3;
};

// The measured harmonic profiles, each a Chebyshev series over harmonics 2..32.
enum class HarmonicSet
{
    twelve,
    seventyThreeLow,
    seventyThreeHigh,
    p1Low,
    p1High,
    twentyFiveLow,
    twentyFiveHigh,
    grLow,
    grHigh,
    trBase,
    trLowFrequency,
    count
};

enum class PowerCurve
{
    fourK,        // 1.18
    seventyThree, // 4.45
    p1,           // 1.2
    twentyFive,   // 2.07
    grLevel,      // 1.34
    grBlend,      // 1.25
    count
};

struct DecibelTables
{
    std::array<float, decibelTableSteps + 1> decibels; // 20 log10 (1 + i/2048)
    std::array<float, decibelTableSteps + 1> gains;    // 10^(-0.3 i/2048), 0 to -6.02 dB
};

// Per circuit: max (tanh (d), 0.001), tanh (d b), max (tanh (d (1 + b)) - tanh (d b), 0.001),
// and exp (2 d b) (the factor the bias puts on the asymmetric curve's exponential).
struct DriveRow
{
    float symmetricNorm;
    float asymmetricOffset;
    float asymmetricNorm;
    float biasExponential;
};

// The shaper constants of the circuit rows as columns, indexed by Circuit.
template <float ColourShaperConstants::*field>
inline constexpr std::array<float, numCircuits> shaperColumn = []
{
    std::array<float, numCircuits> column {};
    for (const auto& row : circuits)
        column[circuitSlot (row.circuit)] = row.shaper.*field;
    return column;
}();

inline constexpr const auto& circuitDrive = shaperColumn<&ColourShaperConstants::drive>;
inline constexpr const auto& circuitBias = shaperColumn<&ColourShaperConstants::bias>;
inline constexpr const auto& circuitAsymmetryWeight = shaperColumn<&ColourShaperConstants::asymmetryWeight>;

// Every load-time table, built once by static initialisation of the library
// (before any processor exists) and only read afterwards.
struct ColourTables
{
    ColourTables();

    DecibelTables decibel;
    std::array<HarmonicTable, static_cast<size_t> (HarmonicSet::count)> harmonic;
    std::array<PowerCurveTable, static_cast<size_t> (PowerCurve::count)> powerCurve;
    std::array<DriveRow, numCircuits> drive;

    // The Hermite tables as segments, for the vector kernels.
    std::array<std::array<HermiteSegment, harmonicTableSteps>, static_cast<size_t> (HarmonicSet::count)> harmonicSegments;
    std::array<std::array<HermiteSegment, powerCurveTableSteps>, static_cast<size_t> (PowerCurve::count)> powerCurveSegments;
};

extern const ColourTables colourTables;

inline const DecibelTables& decibelTables() noexcept { return colourTables.decibel; }
inline const HarmonicTable& harmonicTable (HarmonicSet set) noexcept { return colourTables.harmonic[static_cast<size_t> (set)]; }
inline const PowerCurveTable& powerCurveTable (PowerCurve curve) noexcept { return colourTables.powerCurve[static_cast<size_t> (curve)]; }
inline const std::array<DriveRow, numCircuits>& circuitDriveTable() noexcept { return colourTables.drive; }
inline const HermiteSegment* harmonicSegments (HarmonicSet set) noexcept { return colourTables.harmonicSegments[static_cast<size_t> (set)].data(); }
inline const HermiteSegment* powerCurveSegments (PowerCurve curve) noexcept
{
    return colourTables.powerCurveSegments[static_cast<size_t> (curve)].data();
}

// The 31 Chebyshev coefficients (harmonics 2..32) of a set, for tests and tools.
const std::array<double, 31>& harmonicCoefficients (HarmonicSet set) noexcept;

// Interpolation tables of the kernels; amounts are percentages.
extern const std::array<float, 17> amountTable73;
extern const std::array<float, 17> amountTableP1;
extern const std::array<float, 17> amountTable25;
extern const std::array<float, 17> gainDbTable25;
extern const std::array<float, 49> amountTableGR;
extern const std::array<float, 49> gainDbTableGR;

//==============================================================================
// Lookups. Each maps a NaN argument to the low end of its range so that a bad
// sample can never index outside a table.

// Cubic Hermite lookup of a harmonic table at x in -1..1 (clamped).
inline float lookupHermite (const HarmonicTable& table, float x) noexcept
{
    x = x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f;
    const float u = (x + 1.0f) * 8192.0f;
    const int i = std::min (static_cast<int> (u), harmonicTableSteps - 1);
    const float f = u - static_cast<float> (i);
    const auto& lo = table[static_cast<size_t> (i)];
    const auto& hi = table[static_cast<size_t> (i + 1)];
    const float delta = hi.value - lo.value;
    return lo.value + f * (lo.slope + f * ((3.0f * delta - 2.0f * lo.slope - hi.slope) + f * (lo.slope + hi.slope - 2.0f * delta)));
}

// x^p for x in 0..1 from the table (below the first step by pow).
inline float lookupPowerCurve (const PowerCurveTable& table, float x) noexcept
{
    if (! (x > 0.0f))
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    if (x < 1.0f / static_cast<float> (powerCurveTableSteps))
        return std::pow (x, table.exponent);

    const float u = x * static_cast<float> (powerCurveTableSteps);
    const int i = std::min (static_cast<int> (u), powerCurveTableSteps - 1);
    const float f = u - static_cast<float> (i);
    const auto& lo = table.points[static_cast<size_t> (i)];
    const auto& hi = table.points[static_cast<size_t> (i + 1)];
    const float delta = hi.value - lo.value;
    return lo.value + f * (lo.slope + f * ((3.0f * delta - 2.0f * lo.slope - hi.slope) + f * (lo.slope + hi.slope - 2.0f * delta)));
}

// Amplitude to dB from the exponent and the top mantissa bits; at least floor.
float linearToDecibelsSlow (float amplitude, float floor) noexcept;

inline float linearToDecibels (float amplitude, float floor) noexcept
{
    if (! (amplitude > 0.0f))
        return floor;
    if (! std::isnormal (amplitude))
        return linearToDecibelsSlow (amplitude, floor);

    std::uint32_t bits;
    std::memcpy (&bits, &amplitude, sizeof (bits));
    const int exponent = static_cast<int> ((bits >> 23) & 0xffu) - 127;
    const auto mantissa = bits & 0x7fffffu;
    const auto k = static_cast<size_t> (mantissa >> 12);
    const float r = static_cast<float> (mantissa & 0xfffu) * (1.0f / 4096.0f);
    const auto& db = decibelTables().decibels;
    const float value = db[k] + (db[k + 1] - db[k]) * r + 6.0206f * static_cast<float> (exponent);
    return std::max (value, floor);
}

// dB to amplitude: the table inside -6..0 dB, pow elsewhere, 0 at or below -100 dB.
inline float decibelsToLinear (float decibels) noexcept
{
    if (decibels >= -6.0f && decibels <= 0.0f)
    {
        const float u = -decibels * 341.33334f;
        const int i = std::min (static_cast<int> (u), decibelTableSteps - 1);
        const auto& g = decibelTables().gains;
        return g[static_cast<size_t> (i)] + (g[static_cast<size_t> (i + 1)] - g[static_cast<size_t> (i)]) * (u - static_cast<float> (i));
    }
    if (decibels > -100.0f)
        return std::pow (10.0f, decibels / 20.0f);
    return 0.0f;
}

// decibelsToLinear as an out-of-line call, for the vector kernels' lanes
// outside the table (so no instruction set's build of the kernels provides
// the inline function for the others).
float decibelsToLinearScalar (float decibels) noexcept;

template <size_t N>
inline float interpolateTable (const std::array<float, N>& table, float x) noexcept
{
    constexpr float last = static_cast<float> (N - 1);
    x = x > 0.0f ? (x < last ? x : last) : 0.0f;
    const auto i = static_cast<size_t> (x);
    const auto j = std::min (i + 1, N - 1);
    return table[i] + (table[j] - table[i]) * (x - static_cast<float> (i));
}

inline float interpolate17 (const std::array<float, 17>& table, float x) noexcept { return interpolateTable (table, x); }
inline float interpolate49 (const std::array<float, 49>& table, float x) noexcept { return interpolateTable (table, x); }
} // namespace velmor::pre
