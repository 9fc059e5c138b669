#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

// Maths functions that give the same bits on every system. The C libraries
// round their transcendental functions differently (glibc's and mingw-w64's
// tanhf, exp and log10 disagree in the last place for a good share of
// inputs), and where such a function runs on every sample inside feedback
// (the mix bus's shaper, compressor and level detector) the one-bit
// disagreements grow into a mix that differs between systems far above the
// rounding. These are built from additions, multiplications and divisions
// only, which every IEEE system rounds alike (with the same compiler and
// options). exp is within one unit in the last place of a double, expm1
// within two, and tanh gives the correctly rounded single-precision value
// for all but a few inputs in a million (glibc's tanhf misses it for about
// one in five).
namespace velmor::portable
{
namespace detail
{
    // 2^k for k in [-1022, 1023], exactly.
    inline double powerOfTwo (int k) noexcept
    {
        const auto bits = static_cast<std::uint64_t> (k + 1023) << 52;
        double result;
        std::memcpy (&result, &bits, sizeof result);
        return result;
    }
} // namespace detail

namespace detail
{
    // The arithmetic of the steps below on plain doubles. The vector forms
    // (simd/portable_tanh_kernel.h) run the same steps on their own vector
    // type, lane by lane, so they give the same bits.
    struct DoubleArithmetic
    {
        using V = double;
        static V splat (double x) noexcept { return x; }
        static V add (V a, V b) noexcept { return a + b; }
        static V sub (V a, V b) noexcept { return a - b; }
        static V mul (V a, V b) noexcept { return a * b; }
    };

    constexpr double log2e = 1.4426950408889634;
    // ln 2 split so that k ln2High is exact.
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;

    // r = x - k ln 2, for an integral k.
    template <typename D>
    typename D::V reducedArgument (typename D::V x, typename D::V k) noexcept
    {
        return D::sub (D::sub (x, D::mul (k, D::splat (ln2High))), D::mul (k, D::splat (ln2Low)));
    }

    // e^r - 1 for |r| <= ln 2 / 2 by its Taylor series to r^13: the first
    // term left out is below 2^-56 of the result.
    template <typename D>
    typename D::V expm1Series (typename D::V r) noexcept
    {
        auto p = D::splat (1.0 / 6227020800.0);
        p = D::add (D::mul (p, r), D::splat (1.0 / 479001600.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 39916800.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 3628800.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 362880.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 40320.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 5040.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 720.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 120.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 24.0));
        p = D::add (D::mul (p, r), D::splat (1.0 / 6.0));
        p = D::add (D::mul (p, r), D::splat (0.5));
        return D::add (D::mul (D::mul (p, r), r), r);
    }

    // Beyond this tanh rounds to 1 in single precision.
    constexpr double tanhRoundsToOneFrom = 9.5;

    struct Reduced
    {
        int k;          // x = k ln 2 + r
        double expm1r;  // e^r - 1
    };

    // x = k ln 2 + r with |r| <= ln 2 / 2, and e^r - 1. |x| < 709.8.
    inline Reduced reduce (double x) noexcept
    {
        const double scaled = x * log2e;
        const int k = static_cast<int> (scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
        const double r = reducedArgument<DoubleArithmetic> (x, static_cast<double> (k));
        return { k, expm1Series<DoubleArithmetic> (r) };
    }

    // m 2^k, in two steps where 2^k alone would leave the normal range.
    inline double scaleByPowerOfTwo (double m, int k) noexcept
    {
        if (k > 1023)
            return m * 2.0 * powerOfTwo (k - 1);
        if (k < -1021)
            return m * powerOfTwo (k + 1000) * powerOfTwo (-1000);
        return m * powerOfTwo (k);
    }
} // namespace detail

// e^x.
inline double exp (double x) noexcept
{
    if (x != x)
        return x;
    if (x > 709.782712893384)
        return std::numeric_limits<double>::infinity();
    if (x < -745.2)
        return 0.0;

    const auto reduced = detail::reduce (x);
    return detail::scaleByPowerOfTwo (1.0 + reduced.expm1r, reduced.k);
}

// e^x - 1, precise for small x too.
inline double expm1 (double x) noexcept
{
    if (x != x)
        return x;
    if (x > 709.782712893384)
        return std::numeric_limits<double>::infinity();
    if (x < -40.0)
        return -1.0;

    const auto reduced = detail::reduce (x);
    const int k = reduced.k;
    if (k == 0)
        return reduced.expm1r;

    // 2^k (e^r - 1) + (2^k - 1): both parts exact, one rounding in the sum.
    if (k > -53 && k < 53)
        return detail::powerOfTwo (k) * reduced.expm1r + (detail::powerOfTwo (k) - 1.0);
    return detail::scaleByPowerOfTwo (1.0 + reduced.expm1r, k) - 1.0;
}

// tanh in single precision, computed in double as e/(e + 2), e = e^2|x| - 1.
inline float tanh (float x) noexcept
{
    if (x != x || x == 0.0f)
        return x;

    const double a = x < 0.0f ? -static_cast<double> (x) : static_cast<double> (x);

    double t = 1.0;
    if (a < detail::tanhRoundsToOneFrom)
    {
        const double e = expm1 (2.0 * a);
        t = e / (e + 2.0);
    }

    return static_cast<float> (x < 0.0f ? -t : t);
}
} // namespace velmor::portable
