/*
 * Builds a random WaveNet model document as JSON from a set of requested features and a seed.
 * makeRandomWaveNet checks the features, draws gating modes, residual widths and the condition
 * width, then fills one layer-array config after another, each array's input width being the
 * previous array's head size. It can nest a smaller random model as condition_dsp and add a
 * post-stack head, and last it builds a ReferenceWaveNet over the config with a RandomWeights
 * source, whose walk over the weight slots records the document's weight list. Every draw comes
 * from one Random in a fixed order, so the same features and seed give the same document.
 */
#include "support/random_wavenet.h"

#include "support/reference_wavenet.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>

namespace nam::test
{
namespace
{
using json = nlohmann::json;

// Explicit arithmetic on the raw engine output, so a seed means the same
// document with every standard library.
class Random
{
public:
    // std::mt19937's output for a given seed is fixed by the standard, unlike the standard
    // distributions, which is why the helpers below do their own arithmetic on it.
    explicit Random (std::uint32_t seed) : engine (seed) {}

    // Keeps the top 24 bits of a 32-bit draw and scales by 2^-24, giving a value in [0, 1) that a
    // float holds exactly; a raw draw of 0x80000000 gives 8388608 / 16777216 = 0.5.
    double uniform() { return static_cast<double> (engine() >> 8) * (1.0 / 16777216.0); }
    // In [-1, 1).
    double symmetric() { return 2.0 * uniform() - 1.0; }
    double between (double low, double high) { return low + (high - low) * uniform(); }
    // Inclusive at both ends: integer (2, 4) takes the draw modulo 3 and adds 2, giving 2, 3 or 4;
    // high must not be below low.
    int integer (int low, int high) { return low + static_cast<int> (engine() % static_cast<std::uint32_t> (high - low + 1)); }
    bool chance (double p) { return uniform() < p; }
    // A full draw, used to seed the nested condition model.
    std::uint32_t raw() { return engine(); }

private:
    std::mt19937 engine;
};

// Parameters are written as the floats the model will hold.
double asFloat (double value)
{
    // Rounds to the nearest float and widens back, so the number written into JSON is exactly what
    // a float-based loader holds.
    return static_cast<double> (static_cast<float> (value));
}

void require (bool condition, const std::string& what)
{
    if (! condition)
        throw std::invalid_argument ("random WaveNet: " + what);
}

// Plain names for kinds without parameters, objects for those with slopes or limits. Only the
// parameterised kinds consume draws, so which kinds are asked for, and in what order, shifts every
// later draw.
json activationJson (RandomActivation kind, int slopeCount, Random& random)
{
    switch (kind)
    {
        case RandomActivation::tanh:
            return "Tanh";
        case RandomActivation::hardtanh:
            return "Hardtanh";
        case RandomActivation::fasttanh:
            return "Fasttanh";
        case RandomActivation::relu:
            return "ReLU";
        case RandomActivation::leakyRelu:
            return "LeakyReLU";
        case RandomActivation::leakyReluWithSlope:
            return { { "type", "LeakyReLU" }, { "negative_slope", asFloat (random.between (0.05, 0.3)) } };
        case RandomActivation::prelu:
            return { { "type", "PReLU" }, { "negative_slope", asFloat (random.between (0.05, 0.3)) } };
        // slopeCount slopes, each in [-0.2, 0.4), so some slopes come out negative.
        case RandomActivation::preluWithSlopes:
        {
            json slopes = json::array();
            for (int i = 0; i < slopeCount; ++i)
                slopes.push_back (asFloat (random.between (-0.2, 0.4)));
            return { { "type", "PReLU" }, { "negative_slopes", slopes } };
        }
        case RandomActivation::sigmoid:
            return "Sigmoid";
        case RandomActivation::silu:
            return "SiLU";
        case RandomActivation::hardswish:
            return "Hardswish";
        case RandomActivation::leakyHardtanh:
            return "LeakyHardtanh";
        // The ranges keep min_val below zero and max_val above it.
        case RandomActivation::leakyHardtanhParams:
            return { { "type", "LeakyHardTanh" },
                     { "min_val", asFloat (random.between (-1.0, -0.4)) },
                     { "max_val", asFloat (random.between (0.3, 0.9)) },
                     { "min_slope", asFloat (random.between (0.0, 0.2)) },
                     { "max_slope", asFloat (random.between (0.0, 0.2)) } };
        case RandomActivation::softsign:
            return "Softsign";
    }
    // Reached only if kind matches none of the cases above.
    return "Tanh";
}

// A PReLU list applied to whole matrices (mode "none", the post-stack head)
// needs a slope count dividing the row count; in the per-column form of the
// gates any count works, so there a count other than the width is used to
// exercise the wrap-around.
int flatSlopeCount (int rows)
{
    // The row count itself, which always divides the rows.
    return rows;
}

int columnSlopeCount (int rows)
{
    // Never equal to rows: 3 rows give 2 slopes, 2 rows give 3, 1 row gives 2.
    return rows > 2 ? rows - 1 : rows + 1;
}

// One setting for every layer, or a list when the layers differ.
json singleOrList (const std::vector<json>& perLayer, bool forceList)
{
    // Compares each entry with the first; callers pass one entry per layer, and at least one layer
    // is required, so front() exists.
    const bool allSame = std::all_of (perLayer.begin(), perLayer.end(), [&] (const json& v) { return v == perLayer.front(); });
    if (allSame && ! forceList)
        return perLayer.front();
    // A list keeps one entry per layer, in layer order.
    return json (perLayer);
}

// Picks weights for the slots the reference layout walks through, sized so a
// unit-sized signal stays unit-sized, and records them as floats.
class RandomWeights : public WeightSource
{
public:
    // Holds a reference to the same generator, so the weights continue the sequence that built the
    // config.
    explicit RandomWeights (Random& r) : random (r) {}

    // Called once per slot in the order the reference layout visits them; the value returned is
    // already float-rounded, so the reference computes with exactly the stored weight.
    double next (const WeightSlot& slot) override
    {
        using Role = WeightSlot::Role;
        // sqrt (3 / fanIn) is the half-width of a uniform draw with variance 1 / fanIn, so a sum
        // over fanIn unit-sized inputs stays near unit size; fanIn 12 gives 0.5. A fanIn of 0 is
        // treated as 1.
        const double unit = std::sqrt (3.0 / static_cast<double> (std::max (slot.fanIn, 1)));
        double value = 0.0;
        switch (slot.role)
        {
            case Role::rechannel:
            case Role::conv:
            case Role::postHead:
                value = unit * random.symmetric();
                break;
            case Role::inputMixin:
            case Role::head1x1:
                value = 0.8 * unit * random.symmetric();
                break;
            case Role::layer1x1:
            case Role::arrayHead:
                value = 0.6 * unit * random.symmetric();
                break;
            case Role::filmConditioning:
                value = 0.3 * unit * random.symmetric();
                break;
            // Biases ignore fan-in: uniform in [-0.2, 0.2).
            case Role::bias:
            case Role::filmOffsetBias:
                value = 0.2 * random.symmetric();
                break;
            // Centred on 1, in [0.75, 1.25), so a FiLM scale starts near the identity.
            case Role::filmScaleBias:
                value = 1.0 + 0.25 * random.symmetric();
                break;
            // A random sign times a magnitude in [0.5, 1.2), keeping the head scale away from
            // zero.
            case Role::headScale:
                value = (random.chance (0.5) ? -1.0 : 1.0) * random.between (0.5, 1.2);
                break;
        }
        // Stored as a float first so the returned value and the recorded one agree.
        values.push_back (static_cast<float> (value));
        return static_cast<double> (values.back());
    }

    std::vector<float> values;

private:
    Random& random;
};

// Draws from [low, high] until the value differs from avoid and, when even is set, is even. The
// range must hold such a value or the loop never ends; the caller's [2, 6] leaves at least two
// even values whatever avoid is.
int pickOtherThan (Random& random, int avoid, int low, int high, bool even)
{
    for (;;)
    {
        const int value = random.integer (low, high);
        if (value != avoid && (! even || value % 2 == 0))
            return value;
    }
}

// Groups of 2 where both widths allow it, else 1.
int groupsOfTwo (int a, int b)
{
    // Widths 4 and 6 give 2; widths 4 and 3 give 1.
    return a % 2 == 0 && b % 2 == 0 ? 2 : 1;
}

// An inactive FiLM gets one of three spellings at random, covering each; null tells the caller to
// leave the key out.
json filmJson (bool active, bool shift, int groups, Random& random)
{
    if (! active)
    {
        switch (random.integer (0, 2))
        {
            case 0:
                return nullptr; // left out
            case 1:
                return false;
            default:
                return { { "active", false } };
        }
    }
    // The empty object is used only when an active FiLM with shift and one group is wanted, so it
    // relies on those being the defaults.
    if (shift && groups == 1 && random.chance (0.5))
        return json::object(); // every member at its default
    json film { { "active", true }, { "shift", shift } };
    // groups is written whenever it differs from 1, and half the time otherwise.
    if (groups != 1 || random.chance (0.5))
        film["groups"] = groups;
    return film;
}
} // namespace

// Nothing is drawn before the checks, so a rejected feature set throws std::invalid_argument and
// returns no document.
json makeRandomWaveNet (const RandomWaveNetFeatures& f, std::uint32_t seed)
{
    Random random (seed);
    require (f.layerArrays >= 1 && f.layersPerArray >= 1 && f.maxDilation >= 1, "at least one layer");
    require (! f.activations.empty(), "at least one activation");
    require (! (f.grouping == RandomGrouping::depthwise && f.gating == RandomGating::perLayer),
             "a depthwise convolution needs the same width in every layer");
    require (! f.legacyHead || f.headKernelSize == 1, "the legacy head has one tap");

    const int n = f.layerArrays;
    const int layerCount = f.layersPerArray;

    // Gating modes per array and layer.
    std::vector<std::vector<ReferenceGating>> modes (static_cast<std::size_t> (n));
    for (auto& arrayModes : modes)
    {
        for (int j = 0; j < layerCount; ++j)
        {
            switch (f.gating)
            {
                case RandomGating::none:
                    arrayModes.push_back (ReferenceGating::none);
                    break;
                case RandomGating::gated:
                case RandomGating::legacyGated:
                    arrayModes.push_back (ReferenceGating::gated);
                    break;
                case RandomGating::blended:
                    arrayModes.push_back (ReferenceGating::blended);
                    break;
                case RandomGating::perLayer:
                    // Any of the three modes per layer; with three or more layers the loop below
                    // then overwrites the first three with modes 0, 1 and 2.
                    arrayModes.push_back (static_cast<ReferenceGating> ((j + random.integer (0, 2)) % 3));
                    break;
            }
        }
        if (f.gating == RandomGating::perLayer && layerCount >= 3)
            for (int j = 0; j < 3; ++j)
                arrayModes[static_cast<std::size_t> (j)] = static_cast<ReferenceGating> (j); // all three modes appear
    }
    // Convolution outputs per bottleneck channel: 2 when gating or blending. One value serves
    // every layer only because depthwise, its user, is refused with per-layer gating.
    const int m = f.gating == RandomGating::none ? 1 : 2; // uniform modes only (depthwise)

    // Residual widths: array i + 1 continues from array i's head, so its
    // channels are array i's head size.
    std::vector<int> channels (static_cast<std::size_t> (n));
    int depthwiseChannels = 0;
    if (f.grouping == RandomGrouping::depthwise)
    {
        // Reusing the input width needs at least 2 channels divisible by m, and no condition
        // model, which sets its own condition width.
        if (! f.conditionDsp && f.inChannels >= 2 && f.inChannels % m == 0)
            depthwiseChannels = f.inChannels; // lets the mixin be depthwise as well
        else
            depthwiseChannels = m == 1 ? random.integer (2, 3) : 2 * random.integer (1, 2);
    }
    for (auto& c : channels)
    {
        if (f.grouping == RandomGrouping::depthwise)
            c = depthwiseChannels;
        else if (f.grouping == RandomGrouping::grouped)
            c = 2 * random.integer (2, 3);
        else
            c = random.integer (2, 4);
    }

    // Without a condition model the condition is the raw input, so its width is the input's.
    int conditionSize = f.inChannels;
    if (f.conditionDsp)
    {
        if (f.grouping == RandomGrouping::depthwise)
            conditionSize = depthwiseChannels;
        else if (f.grouping == RandomGrouping::grouped || f.filmGroups)
            conditionSize = 4;
        else
            conditionSize = random.integer (2, 3);
    }

    json layers = json::array();
    int activationIndex = 0;
    int secondaryIndex = 0;
    int lastHeadSize = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const int ch = channels[idx];
        const bool last = i + 1 == n;
        const auto& arrayModes = modes[idx];
        const bool anyGate = std::any_of (arrayModes.begin(), arrayModes.end(), [] (ReferenceGating g) { return g != ReferenceGating::none; });
        const bool allGates = std::all_of (arrayModes.begin(), arrayModes.end(), [] (ReferenceGating g) { return g != ReferenceGating::none; });
        // Widths built with minM fit the narrowest layer of the array; a group count dividing
        // bottleneck also divides twice it, so it fits the gated layers too.
        const int minM = allGates ? 2 : 1;

        int bottleneck = ch;
        bool head1x1 = f.head1x1;
        if (f.grouping == RandomGrouping::depthwise)
        {
            // The depthwise convolution maps ch inputs to m x bottleneck = ch outputs.
            bottleneck = ch / m;
            head1x1 = head1x1 || (i > 0 && bottleneck != ch); // the head sum must keep the previous head's width
        }
        else if (f.bottleneck && (i == 0 || head1x1))
        {
            // Only the first array, or one with a head1x1 setting its head width, gets a
            // bottleneck other than ch, from 2 to 6 and even when grouped; the others keep
            // bottleneck equal to ch.
            bottleneck = pickOtherThan (random, ch, 2, 6, f.grouping == RandomGrouping::grouped);
        }
        require (f.layer1x1 || bottleneck == ch, "without layer1x1 the bottleneck must equal the channels");

        // Only the first array picks its head1x1 width freely; later ones use ch, which is the
        // previous array's head size.
        const int head1x1Out = i == 0 ? (f.grouping == RandomGrouping::grouped ? 2 * random.integer (1, 2) : random.integer (1, 4)) : ch;
        // The last array's head feeds the post-stack head (2 or 3 channels) or is the output; any
        // other array's head is the next array's width, which is what chains the arrays.
        const int headSize = last ? (f.postStackHead ? random.integer (2, 3) : f.outChannels) : channels[idx + 1];

        int groupsInput = 1, groupsMixin = 1, groupsLayer1x1 = 1, groupsHead1x1 = 1;
        if (f.grouping == RandomGrouping::grouped)
        {
            groupsInput = groupsOfTwo (ch, minM * bottleneck);
            groupsMixin = groupsOfTwo (conditionSize, minM * bottleneck);
            groupsLayer1x1 = groupsOfTwo (bottleneck, ch);
            groupsHead1x1 = groupsOfTwo (bottleneck, head1x1Out);
        }
        else if (f.grouping == RandomGrouping::depthwise)
        {
            // One group per channel; each gcd is the largest count dividing both widths, such as
            // gcd (4, 6) = 2.
            groupsInput = ch; // = m x bottleneck
            groupsMixin = std::gcd (conditionSize, m * bottleneck);
            groupsLayer1x1 = std::gcd (bottleneck, ch);
            groupsHead1x1 = std::gcd (bottleneck, head1x1Out);
        }

        json p;
        p["groups_input"] = groupsInput;
        // Keys at their value of 1 are left out half the time, so both the explicit and the
        // implicit form are exercised.
        if (groupsInput == 1 && random.chance (0.5))
            p.erase ("groups_input");
        if (groupsMixin != 1 || random.chance (0.5))
            p["groups_input_mixin"] = groupsMixin;
        p["channels"] = ch;
        if (bottleneck != ch || random.chance (0.3))
            p["bottleneck"] = bottleneck;
        // Written whenever layer1x1 is off or grouped, and half the time otherwise.
        if (! f.layer1x1 || groupsLayer1x1 != 1 || random.chance (0.5))
            p["layer1x1"] = { { "active", f.layer1x1 }, { "groups", groupsLayer1x1 } };
        p["input_size"] = i == 0 ? f.inChannels : channels[idx - 1];
        p["condition_size"] = conditionSize;
        if (f.legacyHead)
        {
            p["head_size"] = headSize;
            p["head_bias"] = f.headBias;
        }
        else
        {
            p["head"] = { { "out_channels", headSize }, { "kernel_size", f.headKernelSize }, { "bias", f.headBias } };
        }

        // Dilations and kernel sizes; the first array reaches back maxDilation at least once.
        int maxPower = 0;
        // maxPower is the largest p with 2^p no greater than maxDilation: for 5, 2 << 1 = 4 fits
        // and 2 << 2 = 8 does not, so maxPower is 2 and random dilations are 1, 2 or 4.
        while ((2 << maxPower) <= f.maxDilation)
            ++maxPower;
        std::vector<int> dilations, kernelSizes;
        for (int j = 0; j < layerCount; ++j)
        {
            dilations.push_back (1 << random.integer (0, maxPower));
            kernelSizes.push_back (random.integer (1, 3));
        }
        // One layer of the first array takes the full maxDilation, which need not be a power of
        // two, with a kernel of 2 or 3 so it actually reaches that far back.
        if (i == 0)
        {
            const auto longest = static_cast<std::size_t> (random.integer (0, layerCount - 1));
            dilations[longest] = f.maxDilation;
            kernelSizes[longest] = random.integer (2, 3);
        }
        p["dilations"] = dilations;
        // 40% of the time every kernel matches the first; a uniform list is then written as one
        // kernel_size 70% of the time, else as kernel_sizes.
        if (random.chance (0.4))
            std::fill (kernelSizes.begin(), kernelSizes.end(), kernelSizes.front());
        if (std::all_of (kernelSizes.begin(), kernelSizes.end(), [&] (int k) { return k == kernelSizes.front(); }) && random.chance (0.7))
            p["kernel_size"] = kernelSizes.front();
        else
            p["kernel_sizes"] = kernelSizes;

        // Activations: parameters drawn once per kind and array, so an array
        // whose layers share a kind gets a single configuration.
        std::map<std::pair<int, int>, json> drawn;
        // Keyed by kind and slope count, so layers sharing a kind but needing different slope
        // counts draw separately; drawing at first use ties the draw order to the layer order.
        auto activationFor = [&] (RandomActivation kind, int slopeCount) {
            const auto key = std::make_pair (static_cast<int> (kind), slopeCount);
            if (! drawn.contains (key))
                drawn[key] = activationJson (kind, slopeCount, random);
            return drawn[key];
        };
        std::vector<json> primaries;
        for (int j = 0; j < layerCount; ++j)
        {
            // activationIndex carries on across arrays, so the cycle through f.activations
            // continues from one array into the next; secondaryIndex does the same.
            const auto kind = f.activations[static_cast<std::size_t> (activationIndex++) % f.activations.size()];
            const bool flat = arrayModes[static_cast<std::size_t> (j)] == ReferenceGating::none;
            // Ungated layers take the flat slope count, gated and blended ones the per-column
            // count.
            primaries.push_back (activationFor (kind, flat ? flatSlopeCount (bottleneck) : columnSlopeCount (bottleneck)));
        }
        p["activation"] = singleOrList (primaries, false);

        switch (f.gating)
        {
            case RandomGating::none:
                // Three ways of saying no gating: no key, gating_mode "none", or gated false.
                switch (random.integer (0, 2))
                {
                    case 0:
                        break;
                    case 1:
                        p["gating_mode"] = "none";
                        break;
                    default:
                        p["gated"] = false;
                        break;
                }
                break;
            case RandomGating::legacyGated:
                p["gated"] = true;
                p["secondary_activation"] = "ReLU"; // not read in this form: the gate stays a sigmoid
                break;
            case RandomGating::gated:
            case RandomGating::blended:
            case RandomGating::perLayer:
            {
                std::vector<json> names;
                for (auto mode : arrayModes)
                    names.push_back (mode == ReferenceGating::none ? "none" : mode == ReferenceGating::gated ? "gated" : "blended");
                // Per-layer gating is always written as a list, even when the drawn modes happen
                // to match.
                p["gating_mode"] = singleOrList (names, f.gating == RandomGating::perLayer);
                // Secondary activations are written only when some layer gates and some kinds were
                // requested.
                if (anyGate && ! f.secondaryActivations.empty())
                {
                    std::vector<json> secondaries;
                    for (int j = 0; j < layerCount; ++j)
                    {
                        const auto kind = f.secondaryActivations[static_cast<std::size_t> (secondaryIndex++) % f.secondaryActivations.size()];
                        secondaries.push_back (activationFor (kind, columnSlopeCount (bottleneck)));
                    }
                    p["secondary_activation"] = singleOrList (secondaries, false);
                }
                break;
            }
        }

        // An inactive head1x1 is written half the time, with out_channels ch and one group.
        if (head1x1)
            p["head1x1"] = { { "active", true }, { "out_channels", head1x1Out }, { "groups", groupsHead1x1 } };
        else if (random.chance (0.5))
            p["head1x1"] = { { "active", false }, { "out_channels", ch }, { "groups", 1 } };

        // One width per FiLM position, indexed as filmKeys is, so each FiLM's group count can be
        // fitted to both its condition and its target.
        const std::array<int, 8> filmWidths { ch, minM * bottleneck, conditionSize, minM * bottleneck,
                                              minM * bottleneck, bottleneck, ch, head1x1Out };
        for (std::size_t position = 0; position < filmKeys.size(); ++position)
        {
            // Bit position of f.films switches that FiLM on; the FiLMs after layer1x1 and head1x1
            // stay off unless that 1x1 exists.
            bool active = (f.films >> position & 1u) != 0;
            if (position == layer1x1PostFilm)
                active = active && f.layer1x1;
            if (position == head1x1PostFilm)
                active = active && head1x1;
            bool shift = f.filmShift == RandomFilmShift::with
                         || (f.filmShift == RandomFilmShift::alternating && (position + idx) % 2 == 0);
            // Shift doubles the width the groups must divide: condition 4 with width 3 and shift
            // gives groupsOfTwo (4, 6) = 2.
            const int groups = f.filmGroups ? groupsOfTwo (conditionSize, (shift ? 2 : 1) * filmWidths[position]) : 1;
            const json film = filmJson (active, shift, groups, random);
            if (! film.is_null())
                p[filmKeys[position]] = film;
        }

        layers.push_back (p);
        lastHeadSize = headSize;
    }

    json config;
    if (f.conditionDsp)
    {
        // A small fixed-shape model whose output width is conditionSize, seeded from this
        // generator so it is reproducible as well; its other features keep their defaults.
        RandomWaveNetFeatures conditionFeatures;
        conditionFeatures.layersPerArray = 2;
        conditionFeatures.maxDilation = 4;
        conditionFeatures.inChannels = f.inChannels;
        conditionFeatures.outChannels = conditionSize;
        conditionFeatures.activations = { RandomActivation::softsign, RandomActivation::fasttanh };
        conditionFeatures.headKernelSize = 2;
        // The nested document comes with its own version, architecture, weights and sample rate.
        config["condition_dsp"] = makeRandomWaveNet (conditionFeatures, random.raw());
    }
    config["layers"] = layers;
    if (f.postStackHead)
    {
        // A multiple of the head size, so a PReLU slope list fits every stage's rows.
        const int headChannels = lastHeadSize * random.integer (1, 2);
        std::vector<int> kernelSizes;
        for (int s = 0; s < f.postHeadStages; ++s)
            kernelSizes.push_back (random.integer (1, 3));
        // At least one stage gets a kernel of 2 or 3; postHeadStages must be at least 1 for this
        // index range to hold a value.
        kernelSizes[static_cast<std::size_t> (random.integer (0, f.postHeadStages - 1))] = random.integer (2, 3);
        json head { { "channels", headChannels },
                    { "out_channels", f.outChannels },
                    { "kernel_sizes", kernelSizes },
                    { "activation", activationJson (f.postHeadActivation, std::gcd (lastHeadSize, headChannels), random) } };
        if (random.chance (0.5))
            head["in_channels"] = lastHeadSize;
        config["head"] = head;
    }
    else if (random.chance (0.3))
    {
        // Otherwise an explicit null head 30% of the time, and no head key the rest.
        config["head"] = nullptr;
    }
    // The model takes its head scale from the last weight; this value must not matter.
    config["head_scale"] = asFloat (random.between (0.01, 0.05));
    // Written whenever it is not 1, and half the time when it is.
    if (f.inChannels != 1 || random.chance (0.5))
        config["in_channels"] = f.inChannels;

    RandomWeights weights (random);
    // Constructing the reference layout asks weights for one value per slot in layout order, which
    // fills weights.values for the document.
    const ReferenceWaveNet layout (config, weights);

    return { { "version", "0.7.0" },
             { "architecture", "WaveNet" },
             { "config", config },
             { "weights", weights.values },
             { "sample_rate", 48000 } };
}
} // namespace nam::test
