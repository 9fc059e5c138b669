/*
 * Tests a slimmable WaveNet that runs a layer-array stack at a reduced channel count chosen by a
 * width in [0, 1]. Configurations are built from `ArraySpec` descriptions, and `layoutOf` fills
 * weights in so that every entry encodes its own position. The slicer's parameters, its weights
 * and the running model are then compared with models written by hand at the smaller width.
 * Further tests cover the mapping from widths to channel counts, staging a model on the preparing
 * thread and handing it to the audio thread, where replaced models are released, concurrent width
 * changes, and configurations rejected at load or at slicing.
 */
#include "velmor/engine/model_loading.h"
#include "engine/slimmable_wavenet/slicing.h"
#include "engine/slimmable_wavenet/slimmable_config.h"
#include "engine/slimmable_wavenet/slimmable_wavenet.h"
#include "engine/wavenet/config_parser.h"
#include "engine/wavenet/wavenet.h"
#include "support/wavenet_documents.h"
#include "support/wavenet_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nam::slimmable_wavenet::SlimmableWavenet;
using nam::wavenet::LayerArrayParams;
using nlohmann::json;

namespace
{
// Sample rate used to parse every configuration, to write every document and in most resets, so
// full and hand-written models are prepared alike.
constexpr double rate = 48000.0;

//==============================================================================
// Layer-array descriptions written out as configuration JSON.

enum class FilmShift
{
    none,
    alternating
};

// Indexed by the bit position in `ArraySpec::films`, and in the same order as the FiLM list and
// its widths in `layoutOf`, so bit k, key k and block film0 + 2k all name the same FiLM.
inline constexpr const char* filmKeys[] = { "conv_pre_film",       "conv_post_film",      "input_mixin_pre_film", "input_mixin_post_film",
                                            "activation_pre_film", "activation_post_film", "layer1x1_post_film",   "head1x1_post_film" };

// Describes one layer array as the fields `arrayJson` writes. The defaults give a 4-channel,
// two-layer, ungated array with a layer 1x1 and a one-output head with bias.
struct ArraySpec
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 4;
    int bottleneck = 0; // 0: the key is left out (bottleneck = channels)
    bool layer1x1 = true;
    int head1x1 = 0; // out_channels of an active head 1x1; 0: inactive
    int headSize = 1;
    bool headBias = true;
    std::vector<int> kernelSizes { 2, 3 };
    std::vector<int> dilations { 1, 2 };
    std::string gating = "none";
    unsigned films = 0; // bit k: filmKeys[k] active
    // With `alternating`, FiLMs with an even index get a shift; for example, `films = 0xff` shifts
    // conv_pre, input_mixin_pre, activation_pre and layer1x1_post.
    FilmShift filmShift = FilmShift::alternating;
    // Null leaves out the "slimmable" key, which makes this an ordinary WaveNet array.
    json slimmable = nullptr;
};

// Turns a spec into one entry of the configuration's "layers". Layer 1x1 and head 1x1 are always
// written with one group, and the head always has kernel size 1, as the slicer requires.
json arrayJson (const ArraySpec& s)
{
    json a { { "input_size", s.inputSize },
             { "condition_size", s.conditionSize },
             { "channels", s.channels },
             { "layer1x1", { { "active", s.layer1x1 }, { "groups", 1 } } },
             { "head", { { "out_channels", s.headSize }, { "kernel_size", 1 }, { "bias", s.headBias } } },
             { "kernel_sizes", s.kernelSizes },
             { "dilations", s.dilations },
             { "activation", "Tanh" },
             { "gating_mode", s.gating } };
    if (s.bottleneck > 0)
        a["bottleneck"] = s.bottleneck;
    if (s.head1x1 > 0)
        a["head1x1"] = { { "active", true }, { "out_channels", s.head1x1 }, { "groups", 1 } };
    // Each set bit among the low eight of `films` adds the matching key. Higher bits are ignored.
    for (int k = 0; k < 8; ++k)
        if ((s.films >> k) & 1u)
            a[filmKeys[k]] = { { "active", true }, { "shift", s.filmShift == FilmShift::alternating && k % 2 == 0 } };
    if (! s.slimmable.is_null())
        a["slimmable"] = s.slimmable;
    return a;
}

// Without a list, no "kwargs" is written; the tests then expect every width from 1 to the full
// channel count, as the eighths in WidthsAndBoundaries show.
json slimmableUniform (std::optional<std::vector<int>> allowed = std::nullopt)
{
    json s { { "method", "slice_channels_uniform" } };
    if (allowed)
        s["kwargs"] = { { "allowed_channels", *allowed } };
    return s;
}

// The same array at the given dimensions, without slimming: the hand-sliced
// counterpart of a slimmable array.
ArraySpec resized (ArraySpec s, int channels, int bottleneck, int inputSize, int headSize)
{
    s.channels = channels;
    s.bottleneck = bottleneck;
    s.inputSize = inputSize;
    // The head size is an argument because in these cases an array's head size equals the next
    // array's channel count, so slicing the next array shrinks this head too.
    s.headSize = headSize;
    s.slimmable = nullptr;
    return s;
}

// Writes `head_scale` 0.5 into the configuration. The head-scale weight itself comes from the last
// entry of the weight vector.
json configOf (const std::vector<ArraySpec>& arrays, int inChannels, const json& conditionDsp = nullptr)
{
    json layers = json::array();
    for (const auto& a : arrays)
        layers.push_back (arrayJson (a));
    json config { { "layers", layers }, { "head_scale", 0.5 }, { "in_channels", inChannels } };
    if (! conditionDsp.is_null())
        config["condition_dsp"] = conditionDsp;
    return config;
}

// Goes through the real parser, so defaults such as a missing bottleneck becoming the channel
// count, and the per-layer gating modes, are those the engine uses.
std::vector<LayerArrayParams> paramsOf (const json& config)
{
    return nam::wavenet::parse_wavenet_config (config, rate)->layer_array_params;
}

//==============================================================================
// Weights that say where they are: every value is a hash of (array, layer,
// block, row, column, tap), so the same entry of a full and of a smaller model
// gets the same value, and an entry read from the wrong row, column or tap
// gets a different one.

struct Block
{
    // `layer` is -1 for per-array blocks (rechannel, head). `part` is a `Part`. A block holds rows
    // × columns × taps weights, stored with the row outermost and the tap innermost.
    int array, layer, part;
    int rows, columns, taps;
};

// The values are fed into the position hash, so each part must keep a distinct number; FiLM parts
// continue upward from `film0` (10), two numbers per FiLM.
enum Part
{
    rechannel = 0,
    conv,
    convBias,
    mixin,
    layer1x1,
    layer1x1Bias,
    head1x1,
    head1x1Bias,
    headConv,
    headBias,
    film0 // film k: film0 + 2k, its bias film0 + 2k + 1
};

// The blocks of a WaveNet without post-stack head and with one group
// everywhere, in the order the weight vector stores them.
std::vector<Block> layoutOf (const std::vector<LayerArrayParams>& arrays)
{
    std::vector<Block> blocks;
    for (int a = 0; a < static_cast<int> (arrays.size()); ++a)
    {
        const auto& p = arrays[static_cast<std::size_t> (a)];
        const int C = p.channels, B = p.bottleneck, S = p.condition_size, O = p.head1x1.out_channels;
        blocks.push_back ({ a, -1, rechannel, C, p.input_size, 1 });
        for (int j = 0; j < static_cast<int> (p.dilations.size()); ++j)
        {
            // Gated and blended layers produce twice the bottleneck from the convolution and the
            // mixin, which is where the factor 2 comes from; for example, B = 5 gives 10 rows.
            const int m = p.gating_modes[static_cast<std::size_t> (j)] == nam::wavenet::GatingMode::NONE ? 1 : 2;
            blocks.push_back ({ a, j, conv, m * B, C, p.kernel_sizes[static_cast<std::size_t> (j)] });
            blocks.push_back ({ a, j, convBias, m * B, 1, 1 });
            blocks.push_back ({ a, j, mixin, m * B, S, 1 });
            if (p.layer1x1.active)
            {
                blocks.push_back ({ a, j, layer1x1, C, B, 1 });
                blocks.push_back ({ a, j, layer1x1Bias, C, 1, 1 });
            }
            if (p.head1x1.active)
            {
                blocks.push_back ({ a, j, head1x1, O, B, 1 });
                blocks.push_back ({ a, j, head1x1Bias, O, 1, 1 });
            }
            const nam::wavenet::FiLMParams films[] = { p.conv_pre_film,        p.conv_post_film,      p.input_mixin_pre_film,
                                                       p.input_mixin_post_film, p.activation_pre_film, p.activation_post_film,
                                                       p.layer1x1_post_film,    p.head1x1_post_film };
            // Input width of each FiLM in `films` order: for example, activation_pre sees the
            // doubled pre-activation signal (m·B) and activation_post sees the B channels after
            // the gate.
            const int widths[] = { C, m * B, S, m * B, m * B, B, C, O };
            for (int k = 0; k < 8; ++k)
            {
                // The layer1x1_post and head1x1_post FiLMs have no weights when their 1x1 is
                // inactive, even if the key is set.
                if (! films[k].active || (k == 6 && ! p.layer1x1.active) || (k == 7 && ! p.head1x1.active))
                    continue;
                // A shifting FiLM emits a scale and a shift per channel, hence twice the rows; its
                // matrix reads from the condition (S columns).
                const int rows = (films[k].shift ? 2 : 1) * widths[k];
                blocks.push_back ({ a, j, film0 + 2 * k, rows, S, 1 });
                blocks.push_back ({ a, j, film0 + 2 * k + 1, rows, 1, 1 });
            }
        }
        // The head reads the head 1x1 output when that is active, otherwise the B bottleneck
        // channels; for example, the gated case with head1x1 3 has a 1 × 3 head.
        const int headInput = p.head1x1.active ? O : B;
        blocks.push_back ({ a, -1, headConv, p.head_size, headInput, p.head_kernel_size });
        if (p.head_bias)
            blocks.push_back ({ a, -1, headBias, p.head_size, 1, 1 });
    }
    return blocks;
}

float valueAt (const Block& b, int row, int column, int tap)
{
    // Hashes (array + 1, layer + 2, part, row, column, tap) with the multiplier 1000003; the
    // offsets keep the -1 layer and array 0 from contributing zero.
    std::uint64_t x = static_cast<std::uint64_t> (b.array + 1);
    for (int v : { b.layer + 2, b.part, row, column, tap })
        x = x * 1000003u + static_cast<std::uint64_t> (v);
    // splitmix64
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    // Takes the top 53 bits as a fraction in [0, 1). The magnitude is 0.1 + 0.35·fraction, in
    // [0.1, 0.45), and the lowest bit picks the sign. So no weight is zero, and a zeroed entry is
    // never mistaken for a real one.
    const double unit = static_cast<double> (x >> 11) / static_cast<double> (1ull << 53);
    return static_cast<float> (0.1 + 0.35 * unit) * ((x & 1u) != 0 ? 1.0f : -1.0f);
}

// Weights of `layout`. With `isolateTo` (a smaller model of the same
// structure), every entry through which a dropped column would reach a kept row
// is zero, so the kept channels of the full model compute exactly what the
// smaller model computes.
std::vector<float> semanticWeights (const std::vector<LayerArrayParams>& layout, const std::vector<LayerArrayParams>* isolateTo = nullptr)
{
    // `isolateTo` must produce the same block list in the same order as `layout`, only with
    // smaller extents; block i of one is then block i of the other.
    const auto blocks = layoutOf (layout);
    std::vector<Block> kept;
    if (isolateTo != nullptr)
    {
        kept = layoutOf (*isolateTo);
        if (kept.size() != blocks.size())
            throw std::logic_error ("isolation needs the same structure");
    }

    std::vector<float> weights;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& b = blocks[i];
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.columns; ++c)
                for (int k = 0; k < b.taps; ++k)
                {
                    // Zeroes only kept-row, dropped-column entries. For a conv block going from 8
                    // × 8 to 5 × 5, rows 0–4 at columns 5–7 become zero, while rows 5–7 keep their
                    // values, since those rows feed only dropped channels.
                    const bool cross = isolateTo != nullptr && r < kept[i].rows && c >= kept[i].columns;
                    weights.push_back (cross ? 0.0f : valueAt (b, r, c, k));
                }
    }
    // The single trailing head-scale weight that follows all layer-array blocks.
    weights.push_back (0.75f); // head_scale
    return weights;
}

// Wraps the configuration and weights into a loadable WaveNet document at the test rate.
json documentOf (const json& config, std::vector<float> weights)
{
    return support::namDocument ("WaveNet", config, std::move (weights), rate);
}

json semanticDocument (const json& config, const std::vector<LayerArrayParams>* isolateTo = nullptr)
{
    return documentOf (config, semanticWeights (paramsOf (config), isolateTo));
}

// A WaveNet turning the input into a two-row condition.
json conditionDocument()
{
    // Two channels and a two-output head, so it matches the conditionSize of 2 in the case that
    // uses it; it has no slimmable key and is never sliced.
    ArraySpec spec;
    spec.channels = 2;
    spec.headSize = 2;
    return semanticDocument (configOf ({ spec }, 1));
}

//==============================================================================
// Processing.

std::vector<std::vector<float>> testSignal (int channels, int frames)
{
    // Deterministic: channel c mixes a sine of frequency 0.03·(c + 1) per sample with noise seeded
    // 7 + c, so two models with the same input count get identical input.
    std::vector<std::vector<float>> signal (static_cast<std::size_t> (channels));
    for (int c = 0; c < channels; ++c)
    {
        const auto noise = nam::test::randomSignal (static_cast<std::size_t> (frames), 7u + static_cast<std::uint32_t> (c), 0.3f);
        for (int t = 0; t < frames; ++t)
            signal[static_cast<std::size_t> (c)].push_back (0.6f * std::sin (0.03f * static_cast<float> (t * (c + 1)))
                                                            + noise[static_cast<std::size_t> (t)]);
    }
    return signal;
}

// Runs the signal through the model in blocks; output channels one after another.
std::vector<float> render (nam::DSP& model, int block, int blocks)
{
    // The input is generated once for all blocks and copied block by block into fixed buffers. The
    // result holds block 0's output channels in order, then block 1's, and so on, so equal vectors
    // mean equal output in every block.
    const auto input = testSignal (model.getNumInputChannels(), block * blocks);
    std::vector<float> result;
    std::vector<std::vector<float>> in (static_cast<std::size_t> (model.getNumInputChannels()), std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<std::vector<float>> out (static_cast<std::size_t> (model.getNumOutputChannels()), std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<float*> inputs, outputs;
    for (auto& v : in)
        inputs.push_back (v.data());
    for (auto& v : out)
        outputs.push_back (v.data());

    for (int b = 0; b < blocks; ++b)
    {
        for (std::size_t c = 0; c < in.size(); ++c)
            for (int t = 0; t < block; ++t)
                in[c][static_cast<std::size_t> (t)] = input[c][static_cast<std::size_t> (b * block + t)];
        model.process (inputs.data(), outputs.data(), block);
        for (const auto& v : out)
            result.insert (result.end(), v.begin(), v.end());
    }
    return result;
}

std::unique_ptr<nam::DSP> loadPrepared (const json& document, int block)
{
    // Warm-up on reset is switched off before the reset, which prepares the model for
    // `block`-sample calls at the test rate.
    auto model = nam::load_model (document);
    model->setWarmUpOnReset (false);
    model->reset (rate, block);
    return model;
}

SlimmableWavenet& asSlimmable (const std::unique_ptr<nam::DSP>& model)
{
    // Throws rather than returning null, so a document that loads as a plain WaveNet fails the
    // test with a message.
    auto* slimmable = dynamic_cast<SlimmableWavenet*> (model.get());
    if (slimmable == nullptr)
        throw std::logic_error ("not a SlimmableWavenet");
    return *slimmable;
}

// One 16-sample block: enough to let a staged model be installed.
void processOnce (nam::DSP& model)
{
    render (model, 16, 1);
}

template <typename Function>
std::string messageOf (Function&& f)
{
    // Returns the exception text, or "no exception" when nothing throws, so comparing with an
    // expected message also fails when the call succeeds.
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no exception";
}

//==============================================================================
// Slimmable models compared with smaller models written out by hand.

struct SliceCase
{
    std::string name;
    int inChannels;
    std::vector<ArraySpec> full;
    // `width` is the value given to setWidth; `widths` is the per-array channel count it must
    // select, one entry per array.
    double width;
    std::vector<int> widths;
    std::vector<ArraySpec> small; // the same model written at the sliced widths
    bool conditionDsp = false;
    bool isolatable = true; // no gating, no FiLM shift: the kept channels form a sub-network
};

std::vector<SliceCase> sliceCases()
{
    std::vector<SliceCase> cases;

    {
        ArraySpec a;
        a.channels = 8;
        a.kernelSizes = { 3, 2, 3 };
        a.dilations = { 1, 2, 4 };
        a.slimmable = slimmableUniform (std::vector<int> { 2, 5, 8 });
        // With allowed {2, 5, 8}, the boundaries are 1/3 and 2/3, so 0.4 selects 5; the bottleneck
        // is left out and follows the channels.
        cases.push_back ({ "plain layers, middle of three widths", 1, { a }, 0.4, { 5 }, { resized (a, 5, 0, 1, 1) } });
    }
    {
        ArraySpec a;
        a.channels = 8;
        a.bottleneck = 2;
        a.slimmable = slimmableUniform (std::vector<int> { 3, 8 });
        // Bottleneck 2 of 8 scaled to 3 channels gives 0.75, which the slicer turns into 1. Width
        // 0 takes the first allowed entry, 3.
        cases.push_back ({ "bottleneck 2 of 8 at 3 channels stays 1", 1, { a }, 0.0, { 3 }, { resized (a, 3, 1, 1, 1) } });
        a.bottleneck = 6;
        a.slimmable = slimmableUniform (std::vector<int> { 4, 8 });
        // 6 · 4 / 8 = 3 bottleneck channels; 0.2 lies below the single boundary 0.5, so 4 channels
        // are selected.
        cases.push_back ({ "bottleneck 6 of 8 at 4 channels", 1, { a }, 0.2, { 4 }, { resized (a, 4, 3, 1, 1) } });
    }
    {
        ArraySpec a;
        a.channels = 6;
        a.layer1x1 = false;
        a.headSize = 2;
        a.headBias = false;
        a.slimmable = slimmableUniform();
        // Every width from 1 to 6 is allowed, so the boundaries are k/6; 0.25 lies in [1/6, 2/6)
        // and selects 2.
        cases.push_back ({ "no layer 1x1, two outputs, every width allowed", 1, { a }, 0.25, { 2 }, { resized (a, 2, 0, 1, 2) } });
    }
    {
        ArraySpec a;
        a.channels = 6;
        a.gating = "gated";
        a.head1x1 = 3;
        a.slimmable = slimmableUniform();
        // With widths k/6, 0.5 reaches the boundary 3/6 and selects 4. The head 1x1 keeps its 3
        // outputs.
        SliceCase c { "gated with head 1x1", 1, { a }, 0.5, { 4 }, { resized (a, 4, 0, 1, 1) } };
        c.isolatable = false;
        cases.push_back (c);
    }
    {
        ArraySpec a;
        a.inputSize = 2;
        a.conditionSize = 2;
        a.channels = 5;
        a.bottleneck = 5;
        a.gating = "blended";
        a.head1x1 = 2;
        a.films = 0xffu;
        a.slimmable = slimmableUniform (std::vector<int> { 2, 5 });
        // The input size stays 2 because the first array reads the model input, which is not
        // sliced; the bottleneck 5 falls with the channels to 2.
        SliceCase c { "blended, every FiLM, two inputs", 2, { a }, 0.1, { 2 }, { resized (a, 2, 2, 2, 1) } };
        c.isolatable = false;
        cases.push_back (c);
    }
    {
        ArraySpec a;
        a.channels = 6;
        a.bottleneck = 3;
        a.head1x1 = 2;
        a.films = 0xffu;
        a.filmShift = FilmShift::none;
        a.slimmable = slimmableUniform (std::vector<int> { 2, 4, 6 });
        cases.push_back ({ "every FiLM without shift", 1, { a }, 0.5, { 4 }, { resized (a, 4, 2, 1, 1) } });
    }
    {
        ArraySpec first, second;
        first.channels = 6;
        first.headSize = 5;
        first.slimmable = slimmableUniform (std::vector<int> { 2, 4, 6 });
        second.inputSize = 6;
        second.channels = 5;
        second.bottleneck = 5;
        second.slimmable = slimmableUniform (std::vector<int> { 1, 3, 5 });
        // The second array reads the first's 6 channels and the first's head has 5 outputs, one
        // per channel of the second. At 0.5 the arrays take 4 and 3 channels, so the first head
        // becomes 3 and the second input 4.
        cases.push_back ({ "two slimmable arrays chained", 1, { first, second }, 0.5, { 4, 3 },
                           { resized (first, 4, 0, 1, 3), resized (second, 3, 3, 4, 1) } });
    }
    {
        ArraySpec first, second;
        first.channels = 4;
        first.headSize = 6;
        second.inputSize = 4;
        second.channels = 6;
        second.headSize = 2;
        second.slimmable = slimmableUniform (std::vector<int> { 2, 6 });
        // The first array has no list and stays at 4 channels, but its head of 6 shrinks to 2 with
        // the second array; width 0 picks 2 from {2, 6}.
        cases.push_back ({ "only the second array slimmable", 1, { first, second }, 0.0, { 4, 2 },
                           { resized (first, 4, 0, 1, 2), resized (second, 2, 0, 4, 2) } });
    }
    {
        ArraySpec a;
        a.conditionSize = 2;
        a.channels = 5;
        a.films = 0x21u; // conv_pre_film and activation_post_film
        a.filmShift = FilmShift::none;
        a.slimmable = slimmableUniform (std::vector<int> { 3, 5 });
        // The condition model feeds the two condition rows and is the same in the full and the
        // small document.
        SliceCase c { "with a condition model", 1, { a }, 0.3, { 3 }, { resized (a, 3, 0, 1, 1) } };
        c.conditionDsp = true;
        cases.push_back (c);
    }
    return cases;
}

json caseConfig (const SliceCase& c, const std::vector<ArraySpec>& arrays)
{
    // Full and small models share `inChannels` and the condition model, so only the layer arrays
    // differ.
    return configOf (arrays, c.inChannels, c.conditionDsp ? conditionDocument() : json (nullptr));
}
} // namespace

TEST (SlimmableSlicing, HandWrittenWeightVector)
{
    // One layer, 2 channels sliced to 1, kernel size 2, no layer 1x1, head
    // with bias. The full vector numbers its entries 1..18.
    ArraySpec a;
    a.channels = 2;
    a.layer1x1 = false;
    a.kernelSizes = { 2 };
    a.dilations = { 1 };
    // The bottleneck is left out and becomes 2. Conv then has 2 rows × 2 columns × 2 taps = 8
    // entries, which numbers the vector up to 18.
    const auto full = paramsOf (configOf ({ a }, 1));

    std::vector<float> weights;
    for (int i = 1; i <= 18; ++i)
        weights.push_back (static_cast<float> (i));

    // rechannel 1 2 | conv (row, column, tap) 3..10 | conv bias 11 12 | mixin 13 14 |
    // head 15 16 | head bias 17 | head_scale 18
    EXPECT_EQ (nam::slimmable_wavenet::slice_weights (full, { 1 }, weights), (std::vector<float> { 1, 3, 4, 11, 13, 15, 17, 18 }));
}

TEST (SlimmableSlicing, SlicedModelEqualsTheModelWrittenAtThatWidth)
{
    constexpr int block = 48;
    for (const auto& c : sliceCases())
    {
        SCOPED_TRACE (c.name);
        const auto fullConfig = caseConfig (c, c.full);
        const auto smallConfig = caseConfig (c, c.small);
        const auto fullParams = paramsOf (fullConfig);
        const auto smallParams = paramsOf (smallConfig);
        // Both vectors use position hashes, so the full vector holds every entry of the small one
        // under the same value, and an exact comparison shows which entries the slicer keeps.
        const auto fullWeights = semanticWeights (fullParams);
        const auto smallWeights = semanticWeights (smallParams);

        // The parameters and weights the slicer derives are those of the hand-written model.
        const auto slicedParams = nam::slimmable_wavenet::slice_layer_array_params (fullParams, c.widths);
        ASSERT_EQ (slicedParams.size(), smallParams.size());
        for (std::size_t i = 0; i < smallParams.size(); ++i)
        {
            EXPECT_EQ (slicedParams[i].channels, smallParams[i].channels) << "array " << i;
            EXPECT_EQ (slicedParams[i].bottleneck, smallParams[i].bottleneck) << "array " << i;
            EXPECT_EQ (slicedParams[i].input_size, smallParams[i].input_size) << "array " << i;
            EXPECT_EQ (slicedParams[i].head_size, smallParams[i].head_size) << "array " << i;
            EXPECT_EQ (slicedParams[i].head1x1.active, smallParams[i].head1x1.active) << "array " << i;
            if (smallParams[i].head1x1.active)
            {
                EXPECT_EQ (slicedParams[i].head1x1.out_channels, smallParams[i].head1x1.out_channels) << "array " << i;
            }
        }
        // Sliced weights must equal the hand-written model's weights entry for entry, in order.
        EXPECT_EQ (nam::slimmable_wavenet::slice_weights (fullParams, c.widths, fullWeights), smallWeights);

        // And the slimmable model at that width sounds like the hand-written model.
        const auto model = loadPrepared (documentOf (fullConfig, fullWeights), block);
        auto& slimmable = asSlimmable (model);
        // setWidth only stages; the active widths are checked after rendering, when the staged
        // model has been installed.
        slimmable.setWidth (c.width);
        EXPECT_EQ (slimmable.getStagedWidths(), c.widths);

        const auto small = loadPrepared (documentOf (smallConfig, smallWeights), block);
        // Exact float equality: the sliced model must compute with the same weights in the same
        // order as the small one.
        EXPECT_EQ (render (slimmable, block, 3), render (*small, block, 3));
        EXPECT_EQ (slimmable.getActiveWidths(), c.widths);
    }
}

// With the weights from dropped channels into kept ones set to zero, the full
// model's output is the sliced model's output. This ties the weight layout the
// test writes to the one the WaveNet reads, independent of the slicer.
TEST (SlimmableSlicing, IsolatedFullModelSoundsLikeItsSlice)
{
    constexpr int block = 40;
    for (const auto& c : sliceCases())
    {
        if (! c.isolatable)
            continue;
        SCOPED_TRACE (c.name);
        const auto fullConfig = caseConfig (c, c.full);
        const auto smallParams = paramsOf (caseConfig (c, c.small));
        // Loaded twice below: once rendered at full width, once sliced to the case's width.
        const auto document = semanticDocument (fullConfig, &smallParams);

        const auto asFullWaveNet = loadPrepared (document, block);
        const auto full = render (*asFullWaveNet, block, 3);

        const auto model = loadPrepared (document, block);
        asSlimmable (model).setWidth (c.width);
        const auto sliced = render (*model, block, 3);
        ASSERT_EQ (full.size(), sliced.size());
        for (std::size_t i = 0; i < full.size(); ++i)
            ASSERT_NEAR (full[i], sliced[i], 1e-5f * (1.0f + std::abs (full[i]))) << "sample " << i;

        // The isolation matters: with ordinary weights the two differ.
        const auto ordinaryDocument = semanticDocument (fullConfig);
        const auto ordinaryFull = loadPrepared (ordinaryDocument, block);
        const auto ordinarySliced = loadPrepared (ordinaryDocument, block);
        asSlimmable (ordinarySliced).setWidth (c.width);
        // Shows that the zeroing, not the weights alone, made the outputs match.
        EXPECT_NE (render (*ordinarySliced, block, 3), render (*ordinaryFull, block, 3));
    }
}

//==============================================================================
namespace
{
// One array with the given slimmable description and position-hash weights; by default 8 channels,
// every width allowed.
json slimmableDocument (json slimmable = slimmableUniform(), int channels = 8)
{
    ArraySpec a;
    a.channels = channels;
    a.slimmable = std::move (slimmable);
    return semanticDocument (configOf ({ a }, 1));
}

// A document whose layer arrays are described by `edit` on top of one
// slimmable 8-channel array, with random weights of the right count.
json editedDocument (const std::function<void (json& config)>& edit)
{
    ArraySpec a;
    a.channels = 8;
    a.slimmable = slimmableUniform (std::vector<int> { 4, 8 });
    auto config = configOf ({ a }, 1);
    edit (config);
    const auto parsed = nam::wavenet::parse_wavenet_config (config, rate);
    // The weight count is taken from the edited, parsed configuration, so an edit that changes
    // shapes still yields a document whose weight count matches.
    return documentOf (config, nam::test::randomWeights (nam::test::countWeights (parsed->layer_array_params, parsed->head_config), 5u, 0.3f));
}
} // namespace

TEST (SlimmableWavenet, WidthsAndBoundaries)
{
    const auto model = nam::load_model (slimmableDocument());
    auto& slimmable = asSlimmable (model);
    EXPECT_EQ (model->getNumInputChannels(), 1);
    EXPECT_EQ (model->getNumOutputChannels(), 1);
    EXPECT_EQ (model->getExpectedSampleRate(), rate);
    EXPECT_EQ (model->getWarmUpSamples(), 0);

    std::vector<double> eighths;
    for (int j = 1; j < 8; ++j)
        eighths.push_back (j / 8.0);
    // Eight allowed widths give seven boundaries, j/8 for j = 1..7.
    EXPECT_EQ (slimmable.getWidthBoundaries(), eighths);

    struct Case
    {
        double width;
        int channels;
    };
    // A width at a boundary selects the next count up (0.125 → 2). Widths beyond [0, 1] clamp to
    // the ends, and NaN gives the full 8.
    const std::vector<Case> cases { { 0.0, 1 },  { 0.124, 1 }, { 0.125, 2 }, { 0.5, 5 },  { 0.874, 7 },
                                    { 0.875, 8 }, { 1.0, 8 },   { -1.0, 1 },  { 2.0, 8 },  { 1e300, 8 },
                                    { -1e300, 1 }, { std::numeric_limits<double>::quiet_NaN(), 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (slimmable.widthsFor (c.width), std::vector<int> { c.channels }) << "width " << c.width;

    // Every width really runs: after the next block the model is at that width.
    slimmable.reset (rate, 16);
    for (int channels = 1; channels <= 8; ++channels)
    {
        // The centre of each eighth; for example, 3 channels use 2.5/8 = 0.3125, between 0.25 and
        // 0.375.
        slimmable.setWidth ((channels - 0.5) / 8.0);
        processOnce (slimmable);
        EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { channels });
    }
}

TEST (SlimmableWavenet, BoundariesOfSeveralLists)
{
    struct Case
    {
        std::string name;
        std::vector<std::vector<int>> lists;
        std::vector<double> boundaries;
    };
    const std::vector<Case> cases {
        { "two entries", { { 3, 8 } }, { 0.5 } },
        { "one entry", { { 8 } }, {} },
        { "halves and quarters merge", { { 3, 8 }, { 2, 4, 6, 8 } }, { 0.25, 0.5, 0.75 } },
        { "thirds and sixths merge", { { 2, 5, 8 }, { 1, 2, 3, 4, 6, 8 } }, { 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6 } },
        { "an array at full width only", { {}, { 3, 8 } }, { 0.5 } },
    };

    for (const auto& c : cases)
    {
        std::vector<LayerArrayParams> arrays;
        for (std::size_t i = 0; i < c.lists.size(); ++i)
        {
            // Every array has 8 channels; each head but the last has 8 outputs, matching the next
            // array's channels, and each later array reads the previous array's 8 channels.
            auto shape = nam::test::ArrayShape { .channels = 8, .headSize = i + 1 < c.lists.size() ? 8 : 1 };
            shape.inputSize = i == 0 ? 1 : 8;
            arrays.push_back (nam::test::makeLayerArray (shape));
        }
        auto weights = nam::test::randomWeights (nam::test::countWeights (arrays, std::nullopt), 3u, 0.3f);
        // Constructed directly with no post-stack head; `c.lists` holds one list per array, where
        // an empty list means that array is not slimmed.
        SlimmableWavenet model (arrays, c.lists, 1, 1.0f, false, nullptr, weights, rate);
        EXPECT_EQ (model.getWidthBoundaries(), c.boundaries) << c.name;

        // Width 0 takes the first entry of every list, width 1 the last; an
        // array without a list stays at its full width.
        std::vector<int> first, last;
        for (const auto& list : c.lists)
        {
            first.push_back (list.empty() ? 8 : list.front());
            last.push_back (list.empty() ? 8 : list.back());
        }
        EXPECT_EQ (model.widthsFor (0.0), first) << c.name;
        EXPECT_EQ (model.widthsFor (1.0), last) << c.name;
    }
}

TEST (SlimmableWavenet, StagingBuildsOnlyWhatIsNeeded)
{
    const auto model = nam::load_model (slimmableDocument (slimmableUniform (std::vector<int> { 2, 5, 8 })));
    auto& slimmable = asSlimmable (model);

    EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { 8 });
    EXPECT_FALSE (slimmable.hasStagedModel());
    // The full-width model built at load counts as the first.
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 1);

    slimmable.setWidth (1.0); // already active
    EXPECT_FALSE (slimmable.hasStagedModel());
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 1);

    slimmable.setWidth (0.0);
    slimmable.setWidth (0.1); // the same non-active width again
    EXPECT_EQ (slimmable.getStagedWidths(), std::vector<int> { 2 });
    // 0.0 builds the 2-channel model (count 2); 0.1 also maps to 2 and the staged model is reused.
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 2);

    slimmable.setWidth (0.9); // back to the active width: the waiting model is dropped
    EXPECT_FALSE (slimmable.hasStagedModel());
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 2);

    slimmable.setWidth (0.0);
    slimmable.setWidth (0.5); // another width replaces the waiting one
    EXPECT_EQ (slimmable.getStagedWidths(), std::vector<int> { 5 });
    // 0.0 builds 2 again (count 3), then 0.5 maps to 5 and builds once more (count 4).
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 4);
    EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { 8 }) << "nothing changes before the next block";

    slimmable.reset (rate, 16);
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 4) << "a reset builds nothing";

    processOnce (slimmable);
    EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { 5 });
    EXPECT_FALSE (slimmable.hasStagedModel());

    slimmable.setWidth (0.5);
    EXPECT_EQ (slimmable.getNumModelsBuilt(), 4);
    EXPECT_FALSE (slimmable.hasStagedModel());
}

TEST (SlimmableWavenet, WaitingModelIsPreparedLikeTheActiveOne)
{
    const auto model = nam::load_model (slimmableDocument (slimmableUniform (std::vector<int> { 3, 8 })));
    auto& slimmable = asSlimmable (model);

    // Staged before any reset: the model waits unsized, and the reset that
    // follows reaches it too.
    slimmable.setWarmUpOnReset (false);
    slimmable.setWidth (0.0);
    ASSERT_TRUE (slimmable.hasStagedModel());
    // A staged model built before any reset reports a maximum block size of 0 until it is sized.
    EXPECT_EQ (slimmable.getStagedModel()->getMaxBlockSize(), 0);
    slimmable.warmUp(); // warming up an unsized model sizes it first
    ASSERT_TRUE (slimmable.hasStagedModel()) << "a warmed-up model keeps waiting";
    EXPECT_EQ (slimmable.getStagedModel()->getMaxBlockSize(), 4096);
    slimmable.reset (44100.0, 96);
    processOnce (slimmable);
    ASSERT_EQ (slimmable.getActiveWidths(), std::vector<int> { 3 });
    EXPECT_EQ (slimmable.getActiveModel()->getMaxBlockSize(), 96) << "the reset reached the waiting model";
    EXPECT_EQ (slimmable.getActiveModel()->getHostRate(), 44100.0);
    EXPECT_FALSE (slimmable.getActiveModel()->getWarmUpOnReset());
    // The rate reaches the inner models only; the slimmable wrapper's own host-rate fields are not
    // set by reset.
    EXPECT_FALSE (slimmable.hasHostRate()) << "the slimmable model's own rate fields stay untouched";

    // Staged after a reset: built at the last rate, sized at once, and it
    // takes the current warm-up flag, which later changes reach as well.
    slimmable.setWidth (1.0);
    slimmable.setWarmUpOnReset (true);
    processOnce (slimmable);
    ASSERT_EQ (slimmable.getActiveWidths(), std::vector<int> { 8 });
    const auto& active = *slimmable.getActiveModel();
    EXPECT_EQ (active.getMaxBlockSize(), 96);
    EXPECT_EQ (active.getExpectedSampleRate(), 44100.0);
    EXPECT_TRUE (active.getWarmUpOnReset());
}

// The model a width change replaces is not destroyed by the block that
// installs its successor; it goes with the next call on the preparing thread.
TEST (SlimmableWavenet, ReplacedModelIsReleasedOffTheAudioThread)
{
    const auto model = nam::load_model (slimmableDocument (slimmableUniform (std::vector<int> { 3, 8 })));
    auto& slimmable = asSlimmable (model);
    slimmable.reset (rate, 32);

    std::weak_ptr<nam::DSP> replaced = slimmable.getActiveModel();
    slimmable.setWidth (0.0);
    processOnce (slimmable);
    EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { 3 });
    // The replaced model is held after the swap rather than destroyed in the processing call.
    EXPECT_FALSE (replaced.expired());

    slimmable.setWidth (0.0); // nothing to build, but the parked model goes
    // Any later setWidth releases the parked model, even when the width needs no new build.
    EXPECT_TRUE (replaced.expired());

    replaced = slimmable.getActiveModel();
    slimmable.setWidth (1.0);
    processOnce (slimmable);
    EXPECT_FALSE (replaced.expired());
    slimmable.reset (rate, 32);
    // A reset also releases the parked model.
    EXPECT_TRUE (replaced.expired());
}

// The preparing thread changes the width while the audio thread processes:
// the hand-over is all the two share (ThreadSanitizer checks that in the
// engine_tests_tsan variant). Every block sounds, and once the changes stop
// the next block runs the last width asked for.
TEST (SlimmableWavenet, WidthChangesWhileProcessing)
{
    const auto model = nam::load_model (slimmableDocument (slimmableUniform (std::vector<int> { 2, 5, 8 })));
    auto& slimmable = asSlimmable (model);
    slimmable.setWarmUpOnReset (false);
    slimmable.reset (rate, 16);

    const std::vector<double> widths { 0.0, 0.5, 1.0, 0.5, 0.9, 0.1 };
    constexpr std::size_t changes = 300;
    std::atomic<bool> stop { false };
    std::thread preparing ([&] {
        for (std::size_t i = 0; i < changes; ++i)
            slimmable.setWidth (widths[i % widths.size()]);
        stop = true;
    });

    int blocks = 0;
    bool allFinite = true;
    // Runs until the preparing thread has finished and at least 100 blocks have been processed, so
    // blocks overlap the width changes.
    while (! stop || blocks < 100)
    {
        const auto out = render (slimmable, 16, 1);
        allFinite = allFinite && std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); });
        ++blocks;
    }
    preparing.join();

    processOnce (slimmable);
    // The last change is widths[299 % 6] = widths[5] = 0.1, which selects 2 channels.
    EXPECT_EQ (slimmable.getActiveWidths(), slimmable.widthsFor (widths[(changes - 1) % widths.size()]));
    EXPECT_TRUE (allFinite);
}

TEST (SlimmableWavenet, ShapesThatCannotBeSlicedKeepTheFullModelRunning)
{
    struct Case
    {
        std::string name;
        std::function<void (json& config)> edit;
        std::string message;
    };
    // Returns a reference into the configuration so the edits change the first array in place.
    const auto array = [] (json& config) -> json& { return config["layers"][0]; };
    const std::vector<Case> cases {
        { "groups_input 2", [&] (json& c) { array (c)["groups_input"] = 2; }, "SlimmableWavenet: groups_input > 1 not supported" },
        { "groups_input_mixin 2", [&] (json& c) {
             array (c)["groups_input_mixin"] = 2;
             array (c)["condition_size"] = 2;
             c["in_channels"] = 2;
             array (c)["input_size"] = 2;
         },
          "SlimmableWavenet: groups_input_mixin > 1 not supported" },
        { "layer1x1 groups 2", [&] (json& c) { array (c)["layer1x1"]["groups"] = 2; }, "SlimmableWavenet: layer1x1 groups > 1 not supported" },
        { "head1x1 groups 2", [&] (json& c) { array (c)["head1x1"] = { { "active", true }, { "out_channels", 2 }, { "groups", 2 } }; },
          "SlimmableWavenet: head1x1 groups > 1 not supported" },
        { "head kernel size 2", [&] (json& c) { array (c)["head"]["kernel_size"] = 2; },
          "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)" },
        { "grouped FiLM", [&] (json& c) {
             array (c)["activation_post_film"] = { { "active", true }, { "shift", false }, { "groups", 2 } };
             array (c)["condition_size"] = 2;
             c["in_channels"] = 2;
             array (c)["input_size"] = 2;
         },
          "SlimmableWavenet: FiLM groups > 1 not supported" },
    };

    constexpr int block = 32;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto document = editedDocument (c.edit);
        auto plainDocument = document;
        // The same weights with slimming removed, to serve as the reference for the full-width
        // output.
        plainDocument["config"]["layers"][0].erase ("slimmable");

        const auto model = loadPrepared (document, block);
        auto& slimmable = asSlimmable (model);
        // These shapes load, and the error appears only when a width needs a sliced model; nothing
        // is staged and the full width stays active.
        EXPECT_EQ (messageOf ([&] { slimmable.setWidth (0.0); }), c.message);
        EXPECT_FALSE (slimmable.hasStagedModel());
        EXPECT_EQ (slimmable.getActiveWidths(), std::vector<int> { 8 });

        const auto plain = loadPrepared (plainDocument, block);
        // Matching output shows that the failed slicing left the active full-width model
        // unchanged.
        EXPECT_EQ (render (*model, block, 2), render (*plain, block, 2)) << "the full-width model keeps running";
    }
}

TEST (SlimmableWavenet, DocumentsRejectedAtLoad)
{
    struct Case
    {
        std::string name;
        std::function<void (json& config)> edit;
        std::string message;
    };
    const auto array = [] (json& config) -> json& { return config["layers"][0]; };
    // Each returned edit copies its list and sets allowed_channels on the first array.
    const auto allowed = [&] (std::vector<int> list) {
        return [&, list] (json& c) { array (c)["slimmable"]["kwargs"]["allowed_channels"] = list; };
    };
    const std::vector<Case> cases {
        { "post-stack head", [] (json& c) {
             c["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
         },
          "SlimmableWavenet: post-stack head is not supported" },
        { "repeated width", allowed ({ 3, 3, 8 }), "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "descending widths", allowed ({ 8, 3 }), "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { "last width not the full count", allowed ({ 3, 6 }), "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array" },
        { "width zero", allowed ({ 0, 8 }), "SlimmableWavenet: allowed_channels entries must be >= 1" },
        { "empty list everywhere", allowed ({}), "SlimmableWavenet: at least one layer array must have allowed_channels" },
        { "empty method in another array", [&] (json& c) {
             // A copy of the first array whose method is empty; it reads the first array's 8
             // channels, and the first head grows to 8 outputs to feed it.
             auto second = array (c);
             second["slimmable"] = { { "method", "" } };
             second["input_size"] = 8;
             array (c)["head"]["out_channels"] = 8;
             c["layers"].push_back (second);
         },
          "SlimmableWavenet: unsupported slimmable method ''" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (messageOf ([&] { nam::load_model (editedDocument (c.edit)); }), c.message);
    }

    // Too many weights: the full-width model's own check.
    auto document = slimmableDocument();
    // The first mismatched count is taken before the extra weight is appended.
    const auto count = document["weights"].size();
    document["weights"].push_back (0.5);
    EXPECT_EQ (messageOf ([&] { nam::load_model (document); }),
               "Weight mismatch: assigned " + std::to_string (count) + " weights, but " + std::to_string (count + 1) + " were provided.");
}

TEST (SlimmableWavenet, ConstructedDirectly)
{
    const auto arrays = std::vector<LayerArrayParams> { nam::test::makeLayerArray ({ .channels = 4 }) };
    const auto weights = nam::test::randomWeights (nam::test::countWeights (arrays, std::nullopt), 9u, 0.3f);

    // Two allowed lists for one array: the counts must match.
    EXPECT_EQ (messageOf ([&] { SlimmableWavenet (arrays, { { 2, 4 }, { 1 } }, 1, 1.0f, false, nullptr, weights, rate); }),
               "SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");
    EXPECT_EQ (messageOf ([&] { SlimmableWavenet (arrays, { {} }, 1, 1.0f, false, nullptr, weights, rate); }),
               "SlimmableWavenet: at least one layer array must have allowed_channels");
    EXPECT_EQ (messageOf ([&] { SlimmableWavenet (arrays, { { 2, 4 } }, 1, 1.0f, true, nullptr, weights, rate); }),
               "SlimmableWavenet: post-stack head is not supported");

    SlimmableWavenet model (arrays, { { 2, 4 } }, 1, 1.0f, false, nullptr, weights, rate);
    EXPECT_EQ (model.getActiveWidths(), std::vector<int> { 4 });
    // Construction does not reset, so the active model stays unsized until the first reset.
    EXPECT_EQ (model.getActiveModel()->getMaxBlockSize(), 0) << "not reset during construction";
}

TEST (SlimmableWavenetConfig, SlimmableDetection)
{
    struct Case
    {
        std::string name;
        json config;
        bool slimmable;
    };
    const json uniform { { "slimmable", { { "method", "slice_channels_uniform" } } } };
    const json emptyMethod { { "slimmable", { { "method", "" } } } };
    const json noMethod { { "slimmable", json::object() } };
    const json notAnObject { { "slimmable", "slice_channels_uniform" } };
    // Missing or non-array layers, entries that are not objects, a non-object slimmable value, and
    // empty or missing methods all read as not slimmable; one uniform array makes the
    // configuration slimmable.
    const std::vector<Case> cases {
        { "no layers", json::object(), false },
        { "layers not an array", { { "layers", uniform } }, false },
        { "plain arrays", { { "layers", { json::object(), 3 } } }, false },
        { "slimmable not an object", { { "layers", { notAnObject } } }, false },
        { "empty and missing methods", { { "layers", { emptyMethod, noMethod } } }, false },
        { "uniform", { { "layers", { uniform } } }, true },
        { "uniform after an empty method", { { "layers", { emptyMethod, uniform } } }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nam::wavenet::is_slimmable_config (c.config), c.slimmable) << c.name;

    // An unknown method throws even though a uniform array follows it.
    const json other { { "layers", { emptyMethod, { { "slimmable", { { "method", "slice_channels_random" } } } }, uniform } } };
    EXPECT_EQ (messageOf ([&] { nam::wavenet::is_slimmable_config (other); }),
               "SlimmableWavenet: unsupported slimmable method 'slice_channels_random'");
}

TEST (SlimmableWavenetConfig, CreateAcceptsAWrappedConfiguration)
{
    const auto document = slimmableDocument (slimmableUniform (std::vector<int> { 3, 8 }));
    // The configuration sits under a "model" key instead of at the top level.
    const json wrapped { { "model", document["config"] } };

    nam::slimmable_wavenet::SlimmableWavenetConfig config (wrapped, rate);
    auto model = config.create (document["weights"].get<std::vector<float>>(), rate);
    auto& slimmable = asSlimmable (model);
    EXPECT_EQ (slimmable.getWidthBoundaries(), std::vector<double> { 0.5 });

    // Parsing only stores: a broken configuration fails in create.
    const auto parsed = nam::slimmable_wavenet::parse_slimmable_config (json { { "layers", 7 } }, rate);
    // Parsing `layers: 7` succeeds and stores it; the failure comes when create builds the model.
    EXPECT_THROW (parsed->create ({}, rate), std::exception);
}
