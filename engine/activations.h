#pragma once

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam::activations
{
enum class ActivationType
{
    Tanh = 0,
    Hardtanh,
    Fasttanh,
    ReLU,
    LeakyReLU,
    PReLU,
    Sigmoid,
    SiLU,
    Hardswish,
    LeakyHardtanh,
    Softsign
};

struct ActivationConfig
{
    ActivationType type = ActivationType::Tanh;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    std::optional<float> min_val;
    std::optional<float> max_val;
    std::optional<float> min_slope;
    std::optional<float> max_slope;

    static ActivationConfig fromType (ActivationType t)
    {
        ActivationConfig c;
        c.type = t;
        return c;
    }
};

// A pointwise nonlinearity applied in place. The matrix forms run the flat form
// over the whole contiguous (column-major) storage: a full matrix, or its leading
// columns as returned by leftCols/middleCols. The block form works on any
// sub-block; it gives the same values as the flat form for every kind except
// PReLU, which picks one slope per row there.
class Activation
{
public:
    // Whole columns of a column-major matrix: contiguous storage.
    using Columns = Eigen::Block<Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true>;

    virtual ~Activation() = default;

    virtual void apply (float* data, long count) const = 0;
    virtual void apply (Eigen::MatrixXf& matrix) const { apply (matrix.data(), static_cast<long> (matrix.size())); }
    virtual void apply (Columns columns) const { apply (columns.data(), static_cast<long> (columns.size())); }
    virtual void apply (Eigen::Block<Eigen::MatrixXf> block) const;
};

class ActivationTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationHardTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationFastTanh : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationReLU : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationLeakyReLU : public Activation
{
public:
    explicit ActivationLeakyReLU (float slope = 0.01f) : negativeSlope (slope) {}
    using Activation::apply;
    void apply (float* data, long count) const override;
    float getSlope() const { return negativeSlope; }

private:
    float negativeSlope;
};

class ActivationPReLU : public Activation
{
public:
    explicit ActivationPReLU (float slope) : slopes ({ slope }) {}
    // Throws std::invalid_argument for an empty list: there would be no slope to use.
    explicit ActivationPReLU (std::vector<float> slopeList);
    using Activation::apply;
    void apply (float* data, long count) const override;
    void apply (Eigen::Block<Eigen::MatrixXf> block) const override;
    const std::vector<float>& getSlopes() const { return slopes; }

private:
    std::vector<float> slopes;
};

class ActivationSigmoid : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationSwish : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationHardSwish : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

class ActivationLeakyHardTanh : public Activation
{
public:
    ActivationLeakyHardTanh (float minVal = -1.0f, float maxVal = 1.0f, float minSlope = 0.01f, float maxSlope = 0.01f)
        : minValue (minVal), maxValue (maxVal), minSlopeValue (minSlope), maxSlopeValue (maxSlope) {}
    using Activation::apply;
    void apply (float* data, long count) const override;

private:
    float minValue, maxValue, minSlopeValue, maxSlopeValue;
};

class ActivationSoftsign : public Activation
{
public:
    using Activation::apply;
    void apply (float* data, long count) const override;
};

// Wraps a static instance in a shared pointer that does not own it.
template <typename T>
std::shared_ptr<Activation> make_singleton_ptr (T& instance)
{
    return std::shared_ptr<Activation> (std::shared_ptr<Activation>(), &instance);
}

// Process-wide map from name to the shared static instance of each kind.
const std::map<std::string, std::shared_ptr<Activation>>& activation_registry();

ActivationConfig parse_activation_config (const nlohmann::json& entry);
std::shared_ptr<Activation> make_activation (const ActivationConfig& config);
} // namespace nam::activations
