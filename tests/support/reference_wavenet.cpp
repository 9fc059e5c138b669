/*
 * Builds a double-precision WaveNet from a model document's config and weight list, then runs it
 * one frame at a time as a reference to compare against. build walks the config in a fixed order
 * and pulls each weight from a WeightSource as each convolution or FiLM block is created, so the
 * order of the load calls defines the weight layout. WeightListSource reads the document's
 * weights, and CountingSource only counts how many the layout needs. Each ReferenceConv keeps its
 * own history of past inputs, so step must see the frames in order, and process feeds whole
 * signals through step. An optional nested condition model is stepped first on every frame to
 * produce the condition signal.
 */
#include "support/reference_wavenet.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace nam::test
{
namespace
{
using json = nlohmann::json;
using Role = WeightSlot::Role;

// Parameters and constants of the activations are single-precision numbers.
double asFloat (double value)
{
    // Rounds to the nearest float, so 0.01 becomes the float just below it and parameters match
    // their single-precision values exactly.
    return static_cast<double> (static_cast<float> (value));
}

// Every shape or config check fails through std::invalid_argument with a common prefix; running
// out of weights or leaving some unused throws std::runtime_error instead.
void require (bool condition, const std::string& what)
{
    if (! condition)
        throw std::invalid_argument ("reference WaveNet: " + what);
}

// A width mismatch anywhere in the layer chaining surfaces here as an exception rather than as
// out-of-range indexing.
std::vector<double> add (const std::vector<double>& a, const std::vector<double>& b)
{
    require (a.size() == b.size(), "adding signals of different widths");
    std::vector<double> sum (a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        sum[i] = a[i] + b[i];
    return sum;
}

// Bias role callback that ignores the row; used where all bias rows of a convolution share one
// role.
std::function<Role (int)> always (Role role)
{
    return [role] (int) { return role; };
}

// Names are case-sensitive; only LeakyHardtanh has two accepted spellings, and any other name
// throws.
ReferenceActivation::Kind kindFromName (const std::string& name)
{
    using Kind = ReferenceActivation::Kind;
    if (name == "Tanh")
        return Kind::tanh;
    if (name == "Hardtanh")
        return Kind::hardtanh;
    if (name == "Fasttanh")
        return Kind::fasttanh;
    if (name == "ReLU")
        return Kind::relu;
    if (name == "LeakyReLU")
        return Kind::leakyRelu;
    if (name == "PReLU")
        return Kind::prelu;
    if (name == "Sigmoid")
        return Kind::sigmoid;
    if (name == "SiLU")
        return Kind::silu;
    if (name == "Hardswish")
        return Kind::hardswish;
    if (name == "LeakyHardtanh" || name == "LeakyHardTanh")
        return Kind::leakyHardtanh;
    if (name == "Softsign")
        return Kind::softsign;
    throw std::invalid_argument ("reference WaveNet: unknown activation " + name);
}

// One entry of a per-layer setting that may be a single value or an array of them.
const json& perLayer (const json& value, std::size_t layer)
{
    // For an array, at() throws if it has fewer entries than the layer index needs.
    return value.is_array() ? value.at (layer) : value;
}

// Value-initialised settings mean no FiLM at that position.
struct FilmSettings
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

// A missing key or a literal false disables the block; otherwise the value is read as an object
// whose keys default to active, with shift, and one group.
FilmSettings readFilm (const json& layerArray, const char* key)
{
    if (! layerArray.contains (key) || layerArray.at (key) == json (false))
        return {};
    const json& value = layerArray.at (key);
    return { value.value ("active", true), value.value ("shift", true), value.value ("groups", 1) };
}

ReferenceGating gatingFromName (const std::string& name)
{
    if (name == "none")
        return ReferenceGating::none;
    if (name == "gated")
        return ReferenceGating::gated;
    if (name == "blended")
        return ReferenceGating::blended;
    throw std::invalid_argument ("reference WaveNet: unknown gating mode " + name);
}

// Weight source that only counts.
class CountingSource : public WeightSource
{
public:
    // Returns zero for every slot, so the model built from it has all-zero weights and is only
    // kept for its count.
    double next (const WeightSlot&) override
    {
        ++count;
        return 0.0;
    }

    std::size_t count = 0;
};
} // namespace

// Hands out the document's weights strictly in order, widening each float to double; position is
// what consumed() later reports.
double WeightListSource::next (const WeightSlot&)
{
    if (position >= weights.size())
        throw std::runtime_error ("reference WaveNet: the weight list is too short");
    return static_cast<double> (weights[position++]);
}

// ---------------------------------------------------------------------------
// Activations

ReferenceActivation ReferenceActivation::ofKind (Kind kind)
{
    // The leaky hardtanh bounds and slopes are set for every kind but only read by leakyHardtanh;
    // only leakyRelu and prelu get the single default slope.
    ReferenceActivation activation;
    activation.kind = kind;
    if (kind == Kind::leakyRelu || kind == Kind::prelu)
        activation.slopes = { asFloat (0.01) };
    activation.minValue = -1.0;
    activation.maxValue = 1.0;
    activation.minSlope = asFloat (0.01);
    activation.maxSlope = asFloat (0.01);
    return activation;
}

ReferenceActivation ReferenceActivation::fromJson (const json& entry)
{
    // A bare name takes every default set by ofKind.
    if (entry.is_string())
        return ofKind (kindFromName (entry.get<std::string>()));
    require (entry.is_object(), "an activation is a name or an object");

    ReferenceActivation activation = ofKind (kindFromName (entry.at ("type").get<std::string>()));
    switch (activation.kind)
    {
        case Kind::leakyRelu:
            // A missing negative_slope keeps the 0.01 default.
            activation.slopes = { asFloat (entry.value ("negative_slope", 0.01)) };
            break;
        // With neither key, PReLU keeps the single default slope seeded by ofKind.
        case Kind::prelu:
            // A single slope wins over a list.
            if (entry.contains ("negative_slope"))
            {
                activation.slopes = { asFloat (entry.at ("negative_slope").get<double>()) };
            }
            else if (entry.contains ("negative_slopes"))
            {
                // Clearing is needed because ofKind already seeded one default slope.
                activation.slopes.clear();
                for (const auto& slope : entry.at ("negative_slopes"))
                    activation.slopes.push_back (asFloat (slope.get<double>()));
                // An empty list is rejected because operator() takes the row modulo the slope
                // count.
                require (! activation.slopes.empty(), "PReLU needs at least one slope");
            }
            break;
        case Kind::leakyHardtanh:
            activation.minValue = asFloat (entry.value ("min_val", -1.0));
            activation.maxValue = asFloat (entry.value ("max_val", 1.0));
            activation.minSlope = asFloat (entry.value ("min_slope", 0.01));
            activation.maxSlope = asFloat (entry.value ("max_slope", 0.01));
            break;
        default:
            break;
    }
    return activation;
}

// row is the channel index within the signal being activated; only PReLU uses it.
double ReferenceActivation::operator() (double x, int row) const
{
    switch (kind)
    {
        case Kind::tanh:
            return std::tanh (x);
        case Kind::hardtanh:
            return std::clamp (x, -1.0, 1.0);
        case Kind::fasttanh:
        {
            // Rational approximation of tanh.
            const double a = std::abs (x);
            const double s = x * x;
            const double numerator =
                ((asFloat (0.821226656) * a + asFloat (0.893229842)) * s + (asFloat (2.45550752) * a + asFloat (2.45550752))) * x;
            const double denominator =
                std::abs (asFloat (0.814642727) * x * a + x) * (s + asFloat (2.44506645)) + asFloat (2.44506645);
            return numerator / denominator;
        }
        case Kind::relu:
            return x > 0.0 ? x : 0.0;
        case Kind::leakyRelu:
            return x > 0.0 ? x : x * slopes[0];
        case Kind::prelu:
            // Slopes repeat over the rows: with slopes {a, b}, row 3 uses b because 3 % 2 is 1.
            return x > 0.0 ? x : x * slopes[static_cast<std::size_t> (row) % slopes.size()];
        case Kind::sigmoid:
            return 1.0 / (1.0 + std::exp (-x));
        case Kind::silu:
            return x / (1.0 + std::exp (-x));
        case Kind::hardswish:
            return std::min (std::max (x + 3.0, 0.0), 6.0) * x * asFloat (0.16666667);
        case Kind::leakyHardtanh:
            // Outside the bounds the line continues with the given slope: x = -3 with min -1 and
            // slope 0.01 gives (-2)(0.01) - 1 = -1.02.
            if (x < minValue)
                return (x - minValue) * minSlope + minValue;
            if (x > maxValue)
                return (x - maxValue) * maxSlope + maxValue;
            return x;
        case Kind::softsign:
            return x / (std::abs (x) + 1.0);
    }
    // Reached only for a kind outside the listed enumerators, which passes x through.
    return x;
}

bool ReferenceActivation::isPerRowFor (int rows) const
{
    // Per-row PReLU needs the slope count to divide the rows: 4 rows with 2 slopes pass, 4 rows
    // with 3 slopes fail; other kinds always pass.
    return kind != Kind::prelu || rows % static_cast<int> (slopes.size()) == 0;
}

// ---------------------------------------------------------------------------
// Convolutions and FiLM

ReferenceConv::ReferenceConv (int in, int out, int tapCount, int dilationValue, int groupCount, bool withBias)
    : inputs (in), outputs (out), taps (tapCount), dilation (dilationValue), groups (groupCount), hasBias (withBias)
{
    // Sizes and groups are checked before anything is allocated.
    require (in > 0 && out > 0 && taps > 0 && dilation > 0 && groups > 0, "convolution sizes must be positive");
    require (in % groups == 0 && out % groups == 0, "convolution widths must be divisible by their groups");
    // The kernel is stored dense as [tap][output][input]; entries between different groups stay
    // zero, so step can multiply densely and grouping comes from those zeros.
    kernel.assign (static_cast<std::size_t> (taps),
                   std::vector<std::vector<double>> (static_cast<std::size_t> (out), std::vector<double> (static_cast<std::size_t> (in), 0.0)));
    bias.assign (static_cast<std::size_t> (out), 0.0);
    // Starts with (taps - 1) * dilation frames of zeros, so the first step already sees a full
    // window of silence; taps 3 and dilation 2 give 4 zero frames.
    history.assign (static_cast<std::size_t> ((taps - 1) * dilation), std::vector<double> (static_cast<std::size_t> (in), 0.0));
}

// Weight order is group, output row within the group, input within the group, then tap innermost,
// followed by one bias per output; each kernel slot carries the fan-in inPerGroup * taps.
void ReferenceConv::load (WeightSource& source, Role kernelRole, const std::function<Role (int)>& biasRole)
{
    const int inPerGroup = inputs / groups;
    const int outPerGroup = outputs / groups;
    for (int g = 0; g < groups; ++g)
        for (int r = 0; r < outPerGroup; ++r)
            for (int c = 0; c < inPerGroup; ++c)
                for (int k = 0; k < taps; ++k)
                    kernel[static_cast<std::size_t> (k)][static_cast<std::size_t> (g * outPerGroup + r)][static_cast<std::size_t> (g * inPerGroup + c)] =
                        source.next ({ kernelRole, inPerGroup * taps });
    if (hasBias)
        for (int r = 0; r < outputs; ++r)
            bias[static_cast<std::size_t> (r)] = source.next ({ biasRole (r), 0 });
}

void ReferenceConv::load (WeightSource& source, Role kernelRole)
{
    // Plain convolutions give every bias row the bias role.
    load (source, kernelRole, always (Role::bias));
}

std::vector<double> ReferenceConv::step (const std::vector<double>& x)
{
    require (static_cast<int> (x.size()) == inputs, "convolution input of the wrong width");
    // Push first, then trim to (taps - 1) * dilation + 1 frames, the span the taps reach.
    history.push_back (x);
    while (history.size() > static_cast<std::size_t> ((taps - 1) * dilation + 1))
        history.pop_front();

    // Accumulation starts from the bias, which stays zero when the convolution has no bias.
    std::vector<double> y = bias;
    for (int k = 0; k < taps; ++k)
    {
        // Tap k reads (taps - 1 - k) * dilation frames back, so the last tap is the current frame:
        // with 3 taps and dilation 4, taps read 8, 4 and 0 frames back.
        const auto& past = history[history.size() - 1 - static_cast<std::size_t> ((taps - 1 - k) * dilation)];
        const auto& w = kernel[static_cast<std::size_t> (k)];
        for (int o = 0; o < outputs; ++o)
            for (int i = 0; i < inputs; ++i)
                y[static_cast<std::size_t> (o)] += w[static_cast<std::size_t> (o)][static_cast<std::size_t> (i)] * past[static_cast<std::size_t> (i)];
    }
    return y;
}

// The conditioning is a 1x1 convolution with bias, producing width rows, or 2 * width rows when
// there is a shift.
ReferenceFilm::ReferenceFilm (int conditionSize, int filmWidth, bool withShift, int groups)
    : width (filmWidth), shift (withShift), conditioning (conditionSize, (withShift ? 2 : 1) * filmWidth, 1, 1, groups, true)
{
}

void ReferenceFilm::load (WeightSource& source)
{
    // With shift the first half of the rows is the scale, the second the offset.
    const int scaleRows = width;
    // Each bias row gets a scale or offset role depending on which half it lies in.
    conditioning.load (source, Role::filmConditioning,
                       [scaleRows] (int row) { return row < scaleRows ? Role::filmScaleBias : Role::filmOffsetBias; });
}

std::vector<double> ReferenceFilm::apply (const std::vector<double>& x, const std::vector<double>& condition)
{
    require (static_cast<int> (x.size()) == width, "FiLM input of the wrong width");
    const std::vector<double> s = conditioning.step (condition);
    std::vector<double> y (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = shift ? s[i] * x[i] + s[static_cast<std::size_t> (width) + i] : s[i] * x[i];
    return y;
}

// ---------------------------------------------------------------------------
// Layers

std::vector<double> ReferenceLayer::film (FilmPosition position, const std::vector<double>& x, const std::vector<double>& condition)
{
    // films is indexed by FilmPosition; an empty slot passes its input through unchanged.
    auto& block = films[static_cast<std::size_t> (position)];
    return block ? block->apply (x, condition) : x;
}

// One layer frame: dilated conv on the residual plus the input mixin on the condition, gating or
// activation, then the optional layer1x1 back into the residual and the optional head1x1 toward
// the head, with FiLM blocks at each position.
ReferenceLayer::Output ReferenceLayer::step (const std::vector<double>& x, const std::vector<double>& condition)
{
    const auto b = static_cast<std::size_t> (bottleneck);

    std::vector<double> y = conv->step (film (convPreFilm, x, condition));
    y = film (convPostFilm, y, condition);

    // The input-mixin pre-FiLM modulates the condition itself, using the condition as its own
    // conditioning signal.
    std::vector<double> m = inputMixin->step (film (inputMixinPreFilm, condition, condition));
    m = film (inputMixinPostFilm, m, condition);

    // z has m * bottleneck rows; in gated and blended modes its second half feeds the gate.
    std::vector<double> z = film (activationPreFilm, add (y, m), condition);

    std::vector<double> activated (b);
    for (std::size_t r = 0; r < b; ++r)
    {
        const int row = static_cast<int> (r);
        switch (gating)
        {
            case ReferenceGating::none:
                activated[r] = primary (z[r], row);
                break;
            case ReferenceGating::gated:
                activated[r] = primary (z[r], row) * secondary (z[b + r], row);
                break;
            // Blended mixes the raw and activated values by the gate: g = 0.25 gives 0.75 z + 0.25
            // primary(z).
            case ReferenceGating::blended:
            {
                const double g = secondary (z[b + r], row);
                activated[r] = (1.0 - g) * z[r] + g * primary (z[r], row);
                break;
            }
        }
    }
    activated = film (activationPostFilm, activated, condition);

    Output out;
    // Without layer1x1 the residual passes through unchanged and the activated signal reaches only
    // the head.
    if (layer1x1)
        out.residual = add (x, film (layer1x1PostFilm, layer1x1->step (activated), condition));
    else
        out.residual = x;

    // The head contribution is head1x1Out wide with head1x1, otherwise bottleneck wide.
    out.head = head1x1 ? film (head1x1PostFilm, head1x1->step (activated), condition) : activated;
    return out;
}

// Rechannels the input to the array width, chains the residual through the layers and adds each
// layer's head into the caller's headSum in place; head is overwritten with the array head
// convolution of that sum.
std::vector<double> ReferenceLayerArray::step (const std::vector<double>& x, const std::vector<double>& condition,
                                               std::vector<double>& headSum, std::vector<double>& head)
{
    std::vector<double> residual = rechannel->step (x);
    for (auto& layer : layers)
    {
        ReferenceLayer::Output out = layer.step (residual, condition);
        headSum = add (headSum, out.head);
        residual = std::move (out.residual);
    }
    head = headConv->step (headSum);
    return residual;
}

// ---------------------------------------------------------------------------
// The model

ReferenceWaveNet::ReferenceWaveNet (const json& document)
{
    require (document.at ("architecture").get<std::string>() == "WaveNet", "only WaveNet documents are modelled");
    // Weights are read as floats, so the reference sees exactly the values a single-precision
    // reader would.
    WeightListSource weights (document.at ("weights").get<std::vector<float>>());
    build (document.at ("config"), weights);
    // Every weight in the document must be used, no more and no fewer.
    if (weights.consumed() != weights.size())
        throw std::runtime_error ("reference WaveNet: the layout uses " + std::to_string (weights.consumed())
                                  + " weights but the document holds " + std::to_string (weights.size()));
}

ReferenceWaveNet::ReferenceWaveNet (const json& config, WeightSource& weights)
{
    build (config, weights);
}

// Builds a throwaway model over a counting source; a nested condition_dsp reads its own document's
// weights, so its weights are not in this count.
std::size_t ReferenceWaveNet::countWeights (const json& config)
{
    CountingSource counter;
    ReferenceWaveNet model (config, counter);
    return counter.count;
}

void ReferenceWaveNet::build (const json& config, WeightSource& weights)
{
    // condition_dsp must be a full document with its own architecture and weights, built through
    // the document constructor rather than from this weight source.
    if (config.contains ("condition_dsp") && ! config.at ("condition_dsp").is_null())
        condition = std::make_unique<ReferenceWaveNet> (config.at ("condition_dsp"));
    inChannels = config.value ("in_channels", 1);
    if (condition)
        require (condition->numInputs() == inChannels, "the condition model takes the model's input");

    const json& layerArrays = config.at ("layers");
    require (layerArrays.is_array() && ! layerArrays.empty(), "at least one layer array");

    for (std::size_t a = 0; a < layerArrays.size(); ++a)
    {
        const json& p = layerArrays[a];
        ReferenceLayerArray array;
        array.inputSize = p.at ("input_size").get<int>();
        array.conditionSize = p.at ("condition_size").get<int>();
        array.channels = p.at ("channels").get<int>();
        // bottleneck defaults to channels, and both group counts default to 1.
        const int bottleneck = p.value ("bottleneck", array.channels);
        const int groupsInput = p.value ("groups_input", 1);
        const int groupsMixin = p.value ("groups_input_mixin", 1);

        bool layer1x1Active = true;
        int layer1x1Groups = 1;
        // When layer1x1 is present, both active and groups are required.
        if (p.contains ("layer1x1"))
        {
            layer1x1Active = p.at ("layer1x1").at ("active").get<bool>();
            layer1x1Groups = p.at ("layer1x1").at ("groups").get<int>();
        }

        bool headBias = false;
        // A head object wins over the legacy head_size and head_bias keys, which imply kernel size
        // 1.
        if (p.contains ("head") && ! p.at ("head").is_null())
        {
            array.headSize = p.at ("head").at ("out_channels").get<int>();
            array.headKernelSize = p.at ("head").at ("kernel_size").get<int>();
            headBias = p.at ("head").at ("bias").get<bool>();
        }
        else
        {
            array.headSize = p.at ("head_size").get<int>();
            array.headKernelSize = 1;
            headBias = p.at ("head_bias").get<bool>();
        }

        array.dilations = p.at ("dilations").get<std::vector<int>>();
        const std::size_t layerCount = array.dilations.size();
        // kernel_sizes gives one size per layer; otherwise a single kernel_size is repeated.
        if (p.contains ("kernel_sizes"))
            array.kernelSizes = p.at ("kernel_sizes").get<std::vector<int>>();
        else
            array.kernelSizes.assign (layerCount, p.at ("kernel_size").get<int>());
        require (array.kernelSizes.size() == layerCount, "one kernel size per layer");

        // Gating: "gating_mode" (one name or one per layer); failing that the
        // old "gated" flag, whose gate is always a sigmoid.
        std::vector<ReferenceGating> modes (layerCount, ReferenceGating::none);
        // Gates default to sigmoid, and the legacy gated flag keeps that sigmoid whatever
        // secondary_activation says.
        std::vector<ReferenceActivation> secondaries (layerCount, ReferenceActivation::ofKind (ReferenceActivation::Kind::sigmoid));
        if (p.contains ("gating_mode") && ! p.at ("gating_mode").is_null())
        {
            const json& gating = p.at ("gating_mode");
            for (std::size_t j = 0; j < layerCount; ++j)
            {
                modes[j] = gatingFromName (perLayer (gating, j).get<std::string>());
                // The secondary activation is read only for gated or blended layers, taking entry
                // j when it is a list.
                if (modes[j] != ReferenceGating::none && p.contains ("secondary_activation"))
                    secondaries[j] = ReferenceActivation::fromJson (perLayer (p.at ("secondary_activation"), j));
            }
        }
        else if (p.value ("gated", false))
        {
            modes.assign (layerCount, ReferenceGating::gated);
        }

        bool head1x1Active = false;
        int head1x1Out = array.channels;
        int head1x1Groups = 1;
        if (p.contains ("head1x1"))
        {
            head1x1Active = p.at ("head1x1").at ("active").get<bool>();
            head1x1Out = p.at ("head1x1").at ("out_channels").get<int>();
            head1x1Groups = p.at ("head1x1").at ("groups").get<int>();
        }

        // Settings are indexed both by f and by FilmPosition, so filmKeys must follow the
        // FilmPosition order.
        std::array<FilmSettings, 8> filmSettings;
        for (std::size_t f = 0; f < filmKeys.size(); ++f)
            filmSettings[f] = readFilm (p, filmKeys[f]);

        require (layer1x1Active || bottleneck == array.channels, "without layer1x1 the bottleneck equals the channels");
        require (layer1x1Active || ! filmSettings[layer1x1PostFilm].active, "layer1x1_post_film needs layer1x1");
        require (head1x1Active || ! filmSettings[head1x1PostFilm].active, "head1x1_post_film needs head1x1");

        // Shapes that chain the arrays together.
        const int expectedCondition = condition ? condition->numOutputs() : inChannels;
        require (array.conditionSize == expectedCondition, "condition_size is the condition signal's width");
        array.headInputWidth = head1x1Active ? head1x1Out : bottleneck;
        if (a == 0)
        {
            require (array.inputSize == inChannels, "the first array takes the model input");
        }
        else
        {
            const ReferenceLayerArray& previous = arrays.back();
            require (array.inputSize == previous.channels, "an array takes the previous array's residual output");
            // Chaining: a previous head size of 8 forces this array's channels and head input
            // width to 8 as well.
            require (array.channels == previous.headSize, "an array's channels equal the previous head size");
            require (array.headInputWidth == previous.headSize, "an array's head sum continues the previous head");
        }

        // Per array the weight order is rechannel, then for each layer conv, mixin, layer1x1,
        // head1x1 and active FiLMs by position, then the array head; the rechannel has no bias.
        array.rechannel.emplace (array.inputSize, array.channels, 1, 1, 1, false);
        array.rechannel->load (weights, Role::rechannel);

        for (std::size_t j = 0; j < layerCount; ++j)
        {
            ReferenceLayer layer;
            layer.channels = array.channels;
            layer.bottleneck = bottleneck;
            layer.gating = modes[j];
            layer.primary = ReferenceActivation::fromJson (perLayer (p.at ("activation"), j));
            layer.secondary = secondaries[j];
            // Gated and blended layers double the conv and mixin outputs so that the gate has its
            // own half.
            const int m = layer.gating == ReferenceGating::none ? 1 : 2;
            // The PReLU slope check runs only for ungated layers.
            if (layer.gating == ReferenceGating::none)
                require (layer.primary.isPerRowFor (bottleneck), "PReLU slope count must divide the bottleneck in mode none");

            // The dilated conv has a bias and the input mixin has none.
            layer.conv.emplace (array.channels, m * bottleneck, array.kernelSizes[j], array.dilations[j], groupsInput, true);
            layer.conv->load (weights, Role::conv);
            layer.inputMixin.emplace (array.conditionSize, m * bottleneck, 1, 1, groupsMixin, false);
            layer.inputMixin->load (weights, Role::inputMixin);
            if (layer1x1Active)
            {
                layer.layer1x1.emplace (bottleneck, array.channels, 1, 1, layer1x1Groups, true);
                layer.layer1x1->load (weights, Role::layer1x1);
            }
            if (head1x1Active)
            {
                layer.head1x1.emplace (bottleneck, head1x1Out, 1, 1, head1x1Groups, true);
                layer.head1x1->load (weights, Role::head1x1);
            }

            // Widths by position: conv pre and post, mixin pre and post, activation pre and post,
            // layer1x1 post, head1x1 post.
            const std::array<int, 8> widths { array.channels, m * bottleneck, array.conditionSize, m * bottleneck,
                                              m * bottleneck, bottleneck,    array.channels,      head1x1Out };
            for (std::size_t f = 0; f < filmKeys.size(); ++f)
            {
                if (! filmSettings[f].active)
                    continue;
                layer.films[f].emplace (array.conditionSize, widths[f], filmSettings[f].shift, filmSettings[f].groups);
                layer.films[f]->load (weights);
            }
            array.layers.push_back (std::move (layer));
        }

        // The array head is an undilated, ungrouped convolution whose bias follows the config.
        array.headConv.emplace (array.headInputWidth, array.headSize, array.headKernelSize, 1, 1, headBias);
        array.headConv->load (weights, Role::arrayHead);
        arrays.push_back (std::move (array));
    }

    // Post-stack head stages run from the last head size through channels to out_channels:
    // kernel_sizes [3, 1], head size 1, channels 8 and out 1 give 1 to 8, then 8 to 1.
    if (config.contains ("head") && ! config.at ("head").is_null())
    {
        const json& h = config.at ("head");
        const int channels = h.at ("channels").get<int>();
        const int outChannels = h.at ("out_channels").get<int>();
        const auto kernelSizes = h.at ("kernel_sizes").get<std::vector<int>>();
        require (! kernelSizes.empty(), "the post-stack head has stages");
        int width = arrays.back().headSize;
        for (std::size_t s = 0; s < kernelSizes.size(); ++s)
        {
            const int out = s + 1 == kernelSizes.size() ? outChannels : channels;
            HeadStage stage;
            stage.activation = ReferenceActivation::fromJson (h.at ("activation"));
            // Checked against the stage input width because the activation runs before the stage
            // convolution.
            require (stage.activation.isPerRowFor (width), "PReLU slope count must divide the head stage's width");
            stage.conv.emplace (width, out, kernelSizes[s], 1, 1, true);
            stage.conv->load (weights, Role::postHead);
            postHead.push_back (std::move (stage));
            width = out;
        }
    }

    // The head scale is always the last weight read.
    headScale = weights.next ({ Role::headScale, 0 });
}

int ReferenceWaveNet::numOutputs() const
{
    return postHead.empty() ? arrays.back().headSize : postHead.back().conv->outputs;
}

// Each layer adds (k - 1) * d and each head kernel adds k - 1 to a base of 1, or to the condition
// model's field: one array with kernel 3, dilations [1, 2] and head kernel 1 gives 1 + 2 + 4 = 7.
int ReferenceWaveNet::receptiveField() const
{
    int field = condition ? condition->receptiveField() : 1;
    for (const auto& array : arrays)
    {
        for (std::size_t j = 0; j < array.dilations.size(); ++j)
            field += (array.kernelSizes[j] - 1) * array.dilations[j];
        field += array.headKernelSize - 1;
    }
    for (const auto& stage : postHead)
        field += stage.conv->taps - 1;
    return field;
}

std::vector<double> ReferenceWaveNet::step (const std::vector<double>& input)
{
    require (static_cast<int> (input.size()) == inChannels, "input frame of the wrong width");
    // The condition model is stepped on every frame, so its state advances with this model's.
    const std::vector<double> conditionFrame = condition ? condition->step (input) : input;

    std::vector<double> residual = input;
    // The first array's head sum starts from zeros of its head input width.
    std::vector<double> headSum (static_cast<std::size_t> (arrays.front().headInputWidth), 0.0);
    std::vector<double> head;
    for (auto& array : arrays)
    {
        // From the second array on the head sum starts from the previous array's head.
        if (! head.empty())
            headSum = head;
        residual = array.step (residual, conditionFrame, headSum, head);
    }

    // headScale multiplies the stacked head before any post-stack stage.
    std::vector<double> out (head.size());
    for (std::size_t c = 0; c < head.size(); ++c)
        out[c] = headScale * head[c];

    for (auto& stage : postHead)
    {
        // Each stage activates its input per channel, with the channel as the PReLU row, before
        // its convolution.
        for (std::size_t r = 0; r < out.size(); ++r)
            out[r] = stage.activation (out[r], static_cast<int> (r));
        out = stage.conv->step (out);
    }
    return out;
}

// Input is [channel][frame] and every channel is read up to the first channel's length; output is
// [output channel][frame], and convolution histories carry over between calls.
std::vector<std::vector<double>> ReferenceWaveNet::process (const std::vector<std::vector<float>>& input)
{
    require (static_cast<int> (input.size()) == inChannels, "one input signal per input channel");
    const std::size_t frames = input.front().size();
    std::vector<std::vector<double>> output (static_cast<std::size_t> (numOutputs()), std::vector<double> (frames));
    std::vector<double> frame (input.size());
    for (std::size_t t = 0; t < frames; ++t)
    {
        for (std::size_t c = 0; c < input.size(); ++c)
            frame[c] = static_cast<double> (input[c][t]);
        const std::vector<double> y = step (frame);
        for (std::size_t c = 0; c < y.size(); ++c)
            output[c][t] = y[c];
    }
    return output;
}
} // namespace nam::test
