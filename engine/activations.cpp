/*
 * Implements the pointwise activations, each rewriting a float buffer in place, and turns a JSON
 * activation entry into an Activation object. Every kind overrides the flat apply(float*, long);
 * the base block form splits a matrix block into contiguous runs and feeds them to it, and PReLU
 * alone replaces the block form. parse_activation_config maps a name or object to an
 * ActivationConfig, and make_activation returns either a shared static instance from
 * activation_registry or a new object when the config carries parameters.
 */
#include "activations.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace nam::activations
{
namespace
{
// The loops below are kept free of branches and calls per value (selects, min,
// max, fabs) so that the compiler turns them into vector code; the vector body
// and the scalar tail compute the same expression, so a value's result does not
// depend on where it sits in the buffer.

// `condition ? whenTrue : whenFalse` through a bit mask. Where one side is a
// product, a plain ?: lets the compiler move the multiplication under the
// condition, and since floating-point operations may trap it then refuses to
// vectorise the loop; the mask keeps both sides unconditional.
inline float pick (bool condition, float whenTrue, float whenFalse)
{
    // Converting true to 1 and subtracting it from zero gives all ones (0xFFFFFFFF), while false
    // gives 0, so the AND/OR keeps every bit of exactly one argument; both arguments are always
    // evaluated.
    const std::uint32_t mask = 0u - static_cast<std::uint32_t> (condition);
    return std::bit_cast<float> ((std::bit_cast<std::uint32_t> (whenTrue) & mask)
                                 | (std::bit_cast<std::uint32_t> (whenFalse) & ~mask));
}

// Negative values of data[j] are scaled by slopes[j mod slopeCount].
void applyPeriodicSlopes (float* data, long count, const float* slopes, long slopeCount)
{
    // Callers pass at least one slope, and PReLU's constructor rejects an empty list. x > 0 is
    // false for zero and NaN, so those take x * slope and stay zero or NaN.
    if (slopeCount == 1)
    {
        const float slope = slopes[0];
        for (long i = 0; i < count; ++i)
        {
            const float x = data[i];
            data[i] = pick (x > 0.0f, x, x * slope);
        }
        return;
    }

    // Walking runs of slopeCount values restarts the slope index each run instead of taking a
    // modulo per value, and the last run may be short. Example: count 10, slopeCount 4 gives runs
    // at 0, 4 and 8 of lengths 4, 4 and 2, and data[9] uses slopes[1].
    for (long start = 0; start < count; start += slopeCount)
    {
        float* run = data + start;
        const long length = std::min (slopeCount, count - start);
        for (long j = 0; j < length; ++j)
        {
            const float x = run[j];
            run[j] = pick (x > 0.0f, x, x * slopes[j]);
        }
    }
}

struct NamedType
{
    std::string_view name;
    ActivationType type;
};

// Matched exactly and case-sensitively; both spellings of LeakyHardtanh map to one type, so there
// are twelve entries for eleven types.
constexpr std::array<NamedType, 12> activationNames { {
    { "Tanh", ActivationType::Tanh },
    { "Hardtanh", ActivationType::Hardtanh },
    { "Fasttanh", ActivationType::Fasttanh },
    { "ReLU", ActivationType::ReLU },
    { "LeakyReLU", ActivationType::LeakyReLU },
    { "PReLU", ActivationType::PReLU },
    { "Sigmoid", ActivationType::Sigmoid },
    { "SiLU", ActivationType::SiLU },
    { "Hardswish", ActivationType::Hardswish },
    { "LeakyHardtanh", ActivationType::LeakyHardtanh },
    { "LeakyHardTanh", ActivationType::LeakyHardtanh },
    { "Softsign", ActivationType::Softsign },
} };

ActivationType typeFromName (const std::string& name)
{
    // A linear search; an unknown name throws std::runtime_error carrying the name.
    for (const auto& entry : activationNames)
        if (entry.name == name)
            return entry.type;
    throw std::runtime_error ("Unknown activation type: " + name);
}

std::shared_ptr<Activation> sharedInstance (const char* name)
{
    // std::map::at throws std::out_of_range for a name the registry lacks; the callers below pass
    // only keys it defines.
    return activation_registry().at (name);
}

// Build the registry while the module loads rather than on the first model load.
[[maybe_unused]] const bool registryBuiltAtStartUp = ! activation_registry().empty();
} // namespace

void Activation::apply (Eigen::Block<Eigen::MatrixXf> block) const
{
    const long rows = static_cast<long> (block.rows());
    const long cols = static_cast<long> (block.cols());
    if (rows <= 0 || cols <= 0)
        return;

    // Each column is a contiguous run of `rows` values; the columns are only
    // adjacent when the block spans every row of its matrix.
    const long stride = static_cast<long> (block.outerStride());
    // A single column is contiguous whatever the stride. Otherwise each column is its own run: a
    // 4-row, 3-column block of an 8-row matrix has stride 8, giving three calls of 4 values at
    // offsets 0, 8 and 16.
    if (stride == rows || cols == 1)
    {
        apply (block.data(), rows * cols);
        return;
    }

    for (long c = 0; c < cols; ++c)
        apply (block.data() + c * stride, rows);
}

void ActivationTanh::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
        data[i] = std::tanh (data[i]);
}

void ActivationHardTanh::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
        data[i] = std::min (std::max (data[i], -1.0f), 1.0f);
}

void ActivationFastTanh::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
    {
        // A ratio of polynomials in x, |x| and x squared. The numerator is x times an even
        // expression and the denominator is even, so the result is odd and 0 maps to 0; the
        // denominator is at least 2.44506645, so it is never zero.
        const float x = data[i];
        const float a = std::fabs (x);
        const float s = x * x;
        const float numerator = ((0.821226656f * a + 0.893229842f) * s + (2.45550752f * a + 2.45550752f)) * x;
        const float denominator = std::fabs (0.814642727f * x * a + x) * (s + 2.44506645f) + 2.44506645f;
        data[i] = numerator / denominator;
    }
}

void ActivationReLU::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
    {
        const float x = data[i];
        // Zero, negative zero and NaN all fail x > 0 and become +0.
        data[i] = x > 0.0f ? x : 0.0f;
    }
}

void ActivationLeakyReLU::apply (float* data, long count) const
{
    applyPeriodicSlopes (data, count, &negativeSlope, 1);
}

ActivationPReLU::ActivationPReLU (std::vector<float> slopeList)
    : slopes (std::move (slopeList))
{
    // The member is checked after the move, so an empty list throws before any apply could read
    // slopes[0].
    if (slopes.empty())
        throw std::invalid_argument ("PReLU needs at least one negative slope");
}

void ActivationPReLU::apply (float* data, long count) const
{
    applyPeriodicSlopes (data, count, slopes.data(), static_cast<long> (slopes.size()));
}

void ActivationPReLU::apply (Eigen::Block<Eigen::MatrixXf> block) const
{
    // One slope per row (channel). A list shorter than the row count wraps
    // round as the flat form does, so no slope past the list is ever read.
    const long rows = static_cast<long> (block.rows());
    // Each column restarts the period at its first row: with 3 slopes and 5 rows, rows 0 to 4 use
    // slopes 0, 1, 2, 0, 1 in every column, whereas the flat form over the whole matrix would give
    // column 1's first row slopes[2].
    const long cols = static_cast<long> (block.cols());
    const long stride = static_cast<long> (block.outerStride());
    for (long c = 0; c < cols; ++c)
        applyPeriodicSlopes (block.data() + c * stride, rows, slopes.data(), static_cast<long> (slopes.size()));
}

void ActivationSigmoid::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
        data[i] = 1.0f / (1.0f + std::exp (-data[i]));
}

void ActivationSwish::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
    {
        const float x = data[i];
        data[i] = x * 1.0f / (1.0f + std::exp (-x));
    }
}

void ActivationHardSwish::apply (float* data, long count) const
{
    // 0.16666667f is the float nearest to 1/6.
    for (long i = 0; i < count; ++i)
    {
        const float x = data[i];
        // The clamp makes the result 0 for x <= -3 and x for x >= 3; between them it is x(x +
        // 3)/6, so x = 1 gives about 0.667.
        data[i] = std::min (std::max (x + 3.0f, 0.0f), 6.0f) * x * 0.16666667f;
    }
}

void ActivationLeakyHardTanh::apply (float* data, long count) const
{
    const float lo = minValue, hi = maxValue, loSlope = minSlopeValue, hiSlope = maxSlopeValue;
    for (long i = 0; i < count; ++i)
    {
        const float x = data[i];
        // Both outer lines are computed for every value and pick chooses. With bounds -1 and 1 and
        // slopes 0.01, x = -3 gives -1.02, x = 2 gives 1.01 and x = 0.5 passes unchanged; NaN
        // fails both comparisons and passes through.
        const float below = (x - lo) * loSlope + lo;
        const float above = (x - hi) * hiSlope + hi;
        data[i] = pick (x < lo, below, pick (x > hi, above, x));
    }
}

void ActivationSoftsign::apply (float* data, long count) const
{
    for (long i = 0; i < count; ++i)
    {
        const float x = data[i];
        // The denominator is at least 1, so a finite x gives a result strictly between -1 and 1.
        data[i] = x / (std::fabs (x) + 1.0f);
    }
}

const std::map<std::string, std::shared_ptr<Activation>>& activation_registry()
{
    // Function-local statics: built on first use, so a caller running during
    // another file's static initialisation still finds them ready.
    static ActivationTanh tanhInstance;
    static ActivationHardTanh hardTanhInstance;
    static ActivationFastTanh fastTanhInstance;
    static ActivationReLU reluInstance;
    static ActivationLeakyReLU leakyReluInstance (0.01f);
    static ActivationSigmoid sigmoidInstance;
    static ActivationSwish swishInstance;
    static ActivationHardSwish hardSwishInstance;
    static ActivationLeakyHardTanh leakyHardTanhInstance (-1.0f, 1.0f, 0.01f, 0.01f);
    static ActivationPReLU preluInstance (0.01f);
    static ActivationSoftsign softsignInstance;

    // The instances are constructed before the map and so outlive it; make_singleton_ptr pointers
    // never own them, so no deleter runs on a static. The map has eleven keys, with one spelling
    // of LeakyHardtanh.
    static const std::map<std::string, std::shared_ptr<Activation>> registry {
        { "Tanh", make_singleton_ptr (tanhInstance) },
        { "Hardtanh", make_singleton_ptr (hardTanhInstance) },
        { "Fasttanh", make_singleton_ptr (fastTanhInstance) },
        { "ReLU", make_singleton_ptr (reluInstance) },
        { "LeakyReLU", make_singleton_ptr (leakyReluInstance) },
        { "Sigmoid", make_singleton_ptr (sigmoidInstance) },
        { "SiLU", make_singleton_ptr (swishInstance) },
        { "Hardswish", make_singleton_ptr (hardSwishInstance) },
        { "LeakyHardtanh", make_singleton_ptr (leakyHardTanhInstance) },
        { "PReLU", make_singleton_ptr (preluInstance) },
        { "Softsign", make_singleton_ptr (softsignInstance) },
    };
    return registry;
}

ActivationConfig parse_activation_config (const nlohmann::json& entry)
{
    // A bare string sets only the type; every optional stays empty, so make_activation uses
    // defaults and, for LeakyReLU, the shared instance.
    if (entry.is_string())
        return ActivationConfig::fromType (typeFromName (entry.get<std::string>()));

    if (! entry.is_object())
        throw std::runtime_error ("Invalid activation config: expected string or object");

    // json::at throws when "type" is missing, and get throws on a non-string.
    ActivationConfig config = ActivationConfig::fromType (typeFromName (entry.at ("type").get<std::string>()));

    switch (config.type)
    {
        case ActivationType::PReLU:
            // negative_slope wins when both keys are present; with neither, make_activation uses
            // one slope of 0.01.
            if (entry.contains ("negative_slope"))
                config.negative_slope = entry.at ("negative_slope").get<float>();
            else if (entry.contains ("negative_slopes"))
                config.negative_slopes = entry.at ("negative_slopes").get<std::vector<float>>();
            break;

        case ActivationType::LeakyReLU:
            // value() supplies the default for an absent key, so an object-form LeakyReLU always
            // has negative_slope set and gets its own instance; a present key of the wrong type
            // throws.
            config.negative_slope = entry.value ("negative_slope", 0.01f);
            break;

        case ActivationType::LeakyHardtanh:
            config.min_val = entry.value ("min_val", -1.0f);
            config.max_val = entry.value ("max_val", 1.0f);
            config.min_slope = entry.value ("min_slope", 0.01f);
            config.max_slope = entry.value ("max_slope", 0.01f);
            break;

        case ActivationType::Tanh:
        case ActivationType::Hardtanh:
        case ActivationType::Fasttanh:
        case ActivationType::ReLU:
        case ActivationType::Sigmoid:
        case ActivationType::SiLU:
        case ActivationType::Hardswish:
        case ActivationType::Softsign:
            break;
    }

    return config;
}

std::shared_ptr<Activation> make_activation (const ActivationConfig& config)
{
    switch (config.type)
    {
        // Parameterless kinds return the one shared registry object to every caller.
        case ActivationType::Tanh:      return sharedInstance ("Tanh");
        case ActivationType::Hardtanh:  return sharedInstance ("Hardtanh");
        case ActivationType::Fasttanh:  return sharedInstance ("Fasttanh");
        case ActivationType::ReLU:      return sharedInstance ("ReLU");
        case ActivationType::Sigmoid:   return sharedInstance ("Sigmoid");
        case ActivationType::SiLU:      return sharedInstance ("SiLU");
        case ActivationType::Hardswish: return sharedInstance ("Hardswish");
        case ActivationType::Softsign:  return sharedInstance ("Softsign");

        case ActivationType::LeakyReLU:
            if (config.negative_slope.has_value())
                return std::make_shared<ActivationLeakyReLU> (*config.negative_slope);
            return sharedInstance ("LeakyReLU");

        // PReLU always gets a new object, built from the list when set and otherwise from the
        // single slope or 0.01; an empty list makes the constructor throw std::invalid_argument.
        case ActivationType::PReLU:
            if (config.negative_slopes.has_value())
                return std::make_shared<ActivationPReLU> (*config.negative_slopes);
            return std::make_shared<ActivationPReLU> (config.negative_slope.value_or (0.01f));

        case ActivationType::LeakyHardtanh:
            return std::make_shared<ActivationLeakyHardTanh> (config.min_val.value_or (-1.0f),
                                                              config.max_val.value_or (1.0f),
                                                              config.min_slope.value_or (0.01f),
                                                              config.max_slope.value_or (0.01f));
    }

    // Reached only for a value outside the enumerators.
    return nullptr;
}
} // namespace nam::activations
