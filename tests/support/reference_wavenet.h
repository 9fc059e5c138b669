#pragma once

// A deliberately plain WaveNet used as numerical truth in tests: built straight
// from a .nam document, double precision, one sample at a time, explicit loops
// and full histories. Nothing here is written for speed, and nothing is shared
// with the engine's own WaveNet, so a misreading on either side shows up as a
// mismatch between the two.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nam::test
{
// The FiLM positions of a layer, in the order their weights are stored.
inline constexpr std::array<const char*, 8> filmKeys { "conv_pre_film",         "conv_post_film",
                                                       "input_mixin_pre_film",  "input_mixin_post_film",
                                                       "activation_pre_film",   "activation_post_film",
                                                       "layer1x1_post_film",    "head1x1_post_film" };

enum FilmPosition
{
    convPreFilm = 0,
    convPostFilm,
    inputMixinPreFilm,
    inputMixinPostFilm,
    activationPreFilm,
    activationPostFilm,
    layer1x1PostFilm,
    head1x1PostFilm
};

// What the next weight is for, so that a generator walking the same layout can
// choose values of a sensible size.
struct WeightSlot
{
    enum class Role
    {
        rechannel,
        conv,
        inputMixin,
        layer1x1,
        head1x1,
        filmConditioning,
        arrayHead,
        postHead,
        bias,
        filmScaleBias,
        filmOffsetBias,
        headScale
    };

    Role role;
    int fanIn; // inputs feeding one output of the kernel (group width x taps); 0 for biases
};

class WeightSource
{
public:
    virtual ~WeightSource() = default;
    virtual double next (const WeightSlot& slot) = 0;
};

// Reads a model file's weight list (floats) in order.
class WeightListSource : public WeightSource
{
public:
    explicit WeightListSource (std::vector<float> values) : weights (std::move (values)) {}

    // Throws std::runtime_error when the list is exhausted.
    double next (const WeightSlot& slot) override;
    std::size_t consumed() const { return position; }
    std::size_t size() const { return weights.size(); }

private:
    std::vector<float> weights;
    std::size_t position = 0;
};

class ReferenceActivation
{
public:
    enum class Kind
    {
        tanh,
        hardtanh,
        fasttanh,
        relu,
        leakyRelu,
        prelu,
        sigmoid,
        silu,
        hardswish,
        leakyHardtanh,
        softsign
    };

    // A string such as "Tanh" or an object with "type" and its parameters.
    static ReferenceActivation fromJson (const nlohmann::json& entry);
    static ReferenceActivation ofKind (Kind kind);

    // f(x) for a value in row `row` of its block; only PReLU looks at the row,
    // taking slope row mod (number of slopes).
    double operator() (double x, int row) const;

    // Applied to a whole column-major matrix, PReLU's slope follows the flat
    // index of the value; that is a per-row slope only when the slope count
    // divides the row count. Otherwise the result would depend on where the
    // engine's blocks start, which this per-sample model does not know.
    bool isPerRowFor (int rows) const;

    Kind kind = Kind::tanh;
    std::vector<double> slopes; // LeakyReLU: one; PReLU: one or more
    double minValue = -1.0, maxValue = 1.0, minSlope = 0.01, maxSlope = 0.01;
};

// A convolution over time with `taps` kernels; tap k multiplies the input of
// (taps - 1 - k) x dilation samples ago, so tap 0 is the oldest. One tap is a
// one-by-one convolution. Groups split inputs and outputs into equal blocks
// with no weights between blocks; the depthwise case (in = out = groups) is
// simply the finest grouping.
class ReferenceConv
{
public:
    ReferenceConv (int inputs, int outputs, int taps, int dilation, int groups, bool hasBias);

    // Kernel first (per group, per output row, per input column, taps innermost),
    // then the bias; biasRole gives the role of bias row r.
    void load (WeightSource& source, WeightSlot::Role kernelRole,
               const std::function<WeightSlot::Role (int row)>& biasRole);
    void load (WeightSource& source, WeightSlot::Role kernelRole);

    // Takes the current input frame and returns the current output frame.
    std::vector<double> step (const std::vector<double>& x);

    int inputs, outputs, taps, dilation, groups;
    bool hasBias;
    std::vector<std::vector<std::vector<double>>> kernel; // [tap][output][input]
    std::vector<double> bias;
    std::deque<std::vector<double>> history; // the last (taps - 1) x dilation + 1 inputs, newest last
};

// Feature-wise modulation of a signal by the condition.
class ReferenceFilm
{
public:
    ReferenceFilm (int conditionSize, int width, bool shift, int groups);
    void load (WeightSource& source);
    std::vector<double> apply (const std::vector<double>& x, const std::vector<double>& condition);

    int width;
    bool shift;
    ReferenceConv conditioning;
};

enum class ReferenceGating
{
    none,
    gated,
    blended
};

class ReferenceLayer
{
public:
    struct Output
    {
        std::vector<double> residual; // to the next layer
        std::vector<double> head;     // added to the array's head sum
    };

    Output step (const std::vector<double>& x, const std::vector<double>& condition);

    int channels = 0;
    int bottleneck = 0;
    ReferenceGating gating = ReferenceGating::none;
    ReferenceActivation primary, secondary;
    std::optional<ReferenceConv> conv, inputMixin, layer1x1, head1x1;
    std::array<std::optional<ReferenceFilm>, 8> films;

private:
    std::vector<double> film (FilmPosition position, const std::vector<double>& x, const std::vector<double>& condition);
};

class ReferenceLayerArray
{
public:
    // headSum holds what earlier arrays passed on and receives this array's layers'
    // head outputs; returns the last layer's residual output and sets head to the
    // head convolution of the sum.
    std::vector<double> step (const std::vector<double>& x, const std::vector<double>& condition,
                              std::vector<double>& headSum, std::vector<double>& head);

    int inputSize = 0, conditionSize = 0, channels = 0, headInputWidth = 0, headSize = 0, headKernelSize = 1;
    std::vector<int> kernelSizes, dilations;
    std::optional<ReferenceConv> rechannel, headConv;
    std::vector<ReferenceLayer> layers;
};

class ReferenceWaveNet
{
public:
    // A complete document: "architecture" "WaveNet", its "config" and "weights".
    // Throws when the weight count is not exactly what the layout needs.
    explicit ReferenceWaveNet (const nlohmann::json& document);

    // A "config" object with the outer weights drawn from `weights` (a nested
    // condition model still reads its own document's weights).
    ReferenceWaveNet (const nlohmann::json& config, WeightSource& weights);

    // Weights the layout of this config needs (the condition model's excluded).
    static std::size_t countWeights (const nlohmann::json& config);

    int numInputs() const { return inChannels; }
    int numOutputs() const;
    // Samples of history the output depends on (the model's warm-up length).
    int receptiveField() const;

    // One input frame in, one output frame out.
    std::vector<double> step (const std::vector<double>& input);
    // Whole signals: channel-major input, channel-major output.
    std::vector<std::vector<double>> process (const std::vector<std::vector<float>>& input);

    double headScale = 1.0;

private:
    struct HeadStage
    {
        ReferenceActivation activation;
        std::optional<ReferenceConv> conv;
    };

    void build (const nlohmann::json& config, WeightSource& weights);

    int inChannels = 1;
    std::unique_ptr<ReferenceWaveNet> condition;
    std::vector<ReferenceLayerArray> arrays;
    std::vector<HeadStage> postHead;
};
} // namespace nam::test
