#pragma once

// Small random but valid "WaveNet" model documents for tests. The features say
// which parts of the architecture a document exercises; the seed picks sizes,
// dilations, kernel sizes, the spelling of optional keys and all weights. The
// weights are laid out by walking the same layout the reference model reads
// (support/reference_wavenet.h) and are scaled so that signals stay around
// unit size through every layer.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace nam::test
{
enum class RandomActivation
{
    tanh,
    hardtanh,
    fasttanh,
    relu,
    leakyRelu,           // the name alone: slope 0.01
    leakyReluWithSlope,  // {"type": "LeakyReLU", "negative_slope": ...}
    prelu,               // one slope
    preluWithSlopes,     // a slope list sized for where it is used
    sigmoid,
    silu,
    hardswish,
    leakyHardtanh,       // the name alone: the default bounds and slopes
    leakyHardtanhParams, // "LeakyHardTanh" with its four parameters
    softsign
};

enum class RandomGating
{
    none,
    gated,
    blended,
    perLayer,   // "gating_mode" as an array mixing all three modes
    legacyGated // "gated": true (plus a "secondary_activation" that must be ignored)
};

enum class RandomGrouping
{
    none,
    grouped,  // dilated convs, input mixins and the 1x1s in groups of 2 where widths allow
    depthwise // dilated conv with in = out = groups, and the mixin too where the condition width allows
};

enum class RandomFilmShift
{
    with,
    without,
    alternating
};

struct RandomWaveNetFeatures
{
    int layerArrays = 1;
    int layersPerArray = 2;
    int maxDilation = 8; // used by at least one layer of the first array
    int inChannels = 1;
    int outChannels = 1; // model outputs: the last head size, or the post-stack head's out_channels

    RandomGating gating = RandomGating::none;
    // Cycled over all layers of all arrays; an array whose layers differ gets a per-layer list.
    std::vector<RandomActivation> activations { RandomActivation::tanh };
    // Gates of the gated and blended layers; empty leaves the key out (a sigmoid).
    std::vector<RandomActivation> secondaryActivations {};

    unsigned films = 0; // bit p: FiLM at position p (support/reference_wavenet.h, filmKeys)
    RandomFilmShift filmShift = RandomFilmShift::alternating;
    bool filmGroups = false;

    RandomGrouping grouping = RandomGrouping::none;
    bool bottleneck = false; // bottleneck != channels where the chaining allows
    bool layer1x1 = true;
    bool head1x1 = false;

    int headKernelSize = 1;
    bool headBias = true;
    bool legacyHead = false; // "head_size" and "head_bias" (kernel size 1)

    bool postStackHead = false;
    int postHeadStages = 2;
    RandomActivation postHeadActivation = RandomActivation::tanh;

    bool conditionDsp = false; // a nested WaveNet turns the input into the condition
};

inline constexpr unsigned allFilms = 0xffu;

// A complete document: "version" "0.7.0", "architecture" "WaveNet", "config",
// "weights" (exactly as many as the layout reads) and "sample_rate" 48000.
// Throws std::invalid_argument for features that cannot be met together.
nlohmann::json makeRandomWaveNet (const RandomWaveNetFeatures& features, std::uint32_t seed);
} // namespace nam::test
