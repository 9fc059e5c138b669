#pragma once

// The channel strip's preamp circuits and everything that sets one apart
// from another: one row per circuit, in the order of `Circuit`. Everything
// else follows the rows: the number of circuits, the colour kernel each one
// runs, its model files, its caption on the editors and the console, and its
// key's place. A part that keeps something per circuit takes its size from
// numCircuits, and a mismatch does not compile.
//
// The host knows a circuit by its place in the "model" choice (the order of
// the editor's keys and of the embedded model files). Saved sessions store
// that place, so it never changes; circuitOfChoice and choiceIndexOf are the
// only way between it and a Circuit.

#include "velmor/common/dsp_helpers.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmor
{
enum class Circuit
{
    api512,        // "12"
    neve1073,      // "73"
    aDesignsP1,    // "P1"
    electrodyne25, // "25"
    greatRiver,    // "GR"
    transformer,   // "TR"
    focusriteRed,  // "RED"
    ssl4000        // "4K"
};

// The colour kernel forms: what a kernel adds on the shared skeleton (its
// harmonic term, extra term and extra gain, from its own measured tables),
// or, for the transformer form, a skeleton of its own. A circuit names the
// form it runs and brings its own constants to it; a new form is new kernel
// code.
enum class ColourKernelForm
{
    twelve,       // "12": its harmonic profile and a gentle pre-saturation before the shaper
    seventyThree, // "73"
    p1,           // "P1"
    twentyFive,   // "25"
    greatRiver,   // "GR"
    transformer,  // "TR": the transformer pair on the signal raised by the headroom gain
    red,          // "RED"
    fourK         // "4K"
};

// The constants that set the colour kernels apart on their shared skeleton:
// level-gain slope and offset (k1, k0), how much the low-frequency share
// tames the shaper (ks) and the drive index where the shaper starts (b0).
// The transformer form has a skeleton of its own and none of these.
struct ColourKernelConstants
{
    float k1 = 0.0f, k0 = 0.0f, ks = 0.0f, b0 = 0.0f;
};

// The colour kernels' tanh shaper: drive d, bias b, and how much of the
// asymmetric curve it blends in.
struct ColourShaperConstants
{
    float drive, bias, asymmetryWeight;
};

// One stage of the circuit equaliser, run at the host rate before the colour
// kernel. An identity stage runs, and changes nothing.
struct EqualiserStage
{
    enum class Shape
    {
        none,
        identity,
        lowShelf,
        highShelf
    };

    Shape shape = Shape::none;
    double frequency = 0.0; // 0 on a high shelf: it follows the rate
    double q = 1.0;
    float exponent = 0.0f; // gain factor 10^exponent
};

// The alive stage's dip: release time and depth.
struct AliveConstants
{
    double releaseSeconds, depth;
};

struct NeuralBlendWeights
{
    float neural;   // N: share of the model output in place of the colour path
    float harmonic; // C: weight of the captured harmonic component
};

// hA: headroom amount (1 at 0 dB, 0 at 24 dB); takeover: how far input drive
// or a low headroom hand the sound from the model back to the colour path.
using NeuralBlendRule = NeuralBlendWeights (*) (float hA, float takeover);

struct NeuralConstants
{
    float driveSlopeDb;  // A: model drive per unit of headroom amount
    float driveOffsetDb; // B
    float normaliser;    // U
    bool delayAligned;   // aligned by a pure delay of the oversampler latency, not the phase filter
    std::array<float, 2> outputTrim; // left and right after the normaliser
    NeuralBlendRule blend;
};

struct CircuitDefinition
{
    Circuit circuit;
    int choiceIndex;         // place in the host's "model" choice, the editor's keys and the model files
    const char* caption;     // the "model" choice text and the editor key's caption
    const char* displayName; // the name error texts use
    const char* descriptor;  // the editor's circuit display
    const char* tooltip;     // the editor key's hover help
    const char* model96File; // embedded model files at the two native rates
    const char* model48File;

    ColourKernelForm kernelForm;
    ColourKernelConstants kernel;
    ColourShaperConstants shaper;
    bool capturesHarmonics; // the colour kernel writes a separable harmonic component the blend adds
    std::array<EqualiserStage, 2> equaliser;
    AliveConstants alive;
    float tiltSign; // direction of the alive stage's stereo tilt
    NeuralConstants neural;
};

namespace circuit_detail
{
using Shape = EqualiserStage::Shape;
inline constexpr float trimNone = 1.0f;

inline constexpr NeuralBlendRule fixedBlend12 = [] (float, float) -> NeuralBlendWeights { return { 0.2f, 0.2f }; };
inline constexpr NeuralBlendRule blend73 = [] (float hA, float) -> NeuralBlendWeights
{ return { 0.25f + 0.2f * smoothStep ((hA - 0.15f) / 0.85f), 0.0f }; };
inline constexpr NeuralBlendRule blendP1 = [] (float, float takeover) -> NeuralBlendWeights { return { 1.0f - 0.68f * takeover, 0.0f }; };
inline constexpr NeuralBlendRule fixedBlend25 = [] (float, float) -> NeuralBlendWeights { return { 0.2f, 0.0f }; };
inline constexpr NeuralBlendRule blendGR = [] (float, float takeover) -> NeuralBlendWeights
{
    const float w = 1.0f - 0.68f * takeover;
    return { w, w };
};
inline constexpr NeuralBlendRule blendTR = [] (float, float takeover) -> NeuralBlendWeights { return { 1.0f - 0.68f * takeover, 0.55f }; };
inline constexpr NeuralBlendRule blendRed = [] (float, float takeover) -> NeuralBlendWeights { return { 0.7f * (1.0f - 0.52f * takeover), 0.0f }; };
inline constexpr NeuralBlendRule blend4K = [] (float, float takeover) -> NeuralBlendWeights { return { 1.0f - 0.68f * takeover, 0.22f }; };
} // namespace circuit_detail

// In the order of Circuit. Each row names its two model files on a line of
// their own: the build embeds the files it finds there
// (cmake/VelmorCircuitTable.cmake) and the model tools read them too
// (tools/velmor_circuits.py).
inline constexpr auto circuits = []
{
    using namespace circuit_detail;
    using S = EqualiserStage;
    using F = ColourKernelForm;
    return std::to_array<CircuitDefinition> ({
        { Circuit::api512, 0, "12", "API 512c", "FAST PUNCH",
          "Measured compact 500-series discrete/transformer preamp: open, fast and punchy.",
          "VelmorPreApi512Atomic96A2.nam", "Api512Normal48.nam",
          F::twelve, { 1.763f, 0.07f, 0.3f, 0.91f }, { 2.55f, 0.015f, 0.16f }, true,
          { S {}, S {} },
          { 0.5, 0.042 }, 1.0f,
          { 14.0f, 0.0f, 2.0f, false, { trimNone, trimNone }, fixedBlend12 } },
        { Circuit::neve1073, 4, "73", "1073", "WARM DENSE",
          "Measured classic transformer-coupled console preamp: warm, dense and rounded.",
          "VelmorPreNeve1073Atomic96A2.nam", "Neve1073Normal48.nam",
          F::seventyThree, { 0.883f, 0.049f, 0.72f, 0.86f }, { 3.25f, 0.065f, 0.48f }, false,
          { S { Shape::lowShelf, 21.182, 1.0, 0.03116f }, S { Shape::highShelf, 12591.6, 1.0, -0.065785f } },
          { 0.62, 0.049 }, -1.0f,
          { 9.0f, -6.0f, 1.88318f, false, { trimNone, trimNone }, blend73 } },
        { Circuit::aDesignsP1, 3, "P1", "A-Designs P1 Unit 2", "FOCUSED CREAM",
          "Measured focused Class-A/transformer preamp: present and controlled-creamy.",
          "VelmorPreADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam",
          F::p1, { 0.384f, 0.066f, 0.58f, 0.88f }, { 2.4f, 0.09f, 0.58f }, false,
          { S { Shape::lowShelf, 30.0, 0.72, -0.0075f }, S {} },
          { 0.42, 0.038 }, 1.0f,
          { 14.0f, 0.0f, 4.29027f, true, { trimNone, trimNone }, blendP1 } },
        { Circuit::electrodyne25, 5, "25", "Electrodyne 2501", "CLEAN EDGE",
          "Measured early discrete console preamp: clean and punchy with a hard late edge.",
          "VelmorPreElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam",
          F::twentyFive, { 1.03f, 0.14f, 0.44f, 0.87f }, { 3.55f, 0.035f, 0.3f }, false,
          { S { Shape::lowShelf, 30.0, 1.0, 0.01f }, S { Shape::highShelf, 16000.0, 1.0, 0.012f } },
          { 0.31, 0.064 }, -1.0f,
          { 12.0f, 0.0f, 3.221f, false, { trimNone, trimNone }, fixedBlend25 } },
        { Circuit::greatRiver, 2, "GR", "Great River", "DEEP OPEN",
          "Measured wide-headroom discrete preamp: large, deep and open.",
          "VelmorPreGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam",
          F::greatRiver, { 0.266f, 0.09f, 0.68f, 0.83f }, { 2.05f, 0.075f, 0.42f }, true,
          { S { Shape::lowShelf, 30.0, 1.0, 0.018f }, S { Shape::highShelf, 13000.0, 1.0, 0.0475f } },
          { 0.84, 0.03 }, 1.0f,
          { 14.0f, 0.0f, 2.1451f, false, { trimNone, trimNone }, blendGR } },
        // Left and right of "TR" sit 0.08 dB apart.
        { Circuit::transformer, 1, "TR", "Transformer pair", "IRON MEMORY",
          "Measured dual-mono transformer pair: subtle iron, depth and magnetic memory.",
          "VelmorPreTransformerAtomic96A2.nam", "TransformerNormal48.nam",
          F::transformer, {}, { 2.8f, 0.02f, 0.22f }, true,
          { S { Shape::lowShelf, 95.0, 0.55, -0.007f }, S { Shape::highShelf, 0.0, 0.58, -0.007f } },
          { 0.72, 0.055 }, -1.0f,
          { 14.0f, 0.0f, 2.53803f, false, { 1.0046158f, 0.99540532f }, blendTR } },
        // "RED" runs its one shelf and an identity stage.
        { Circuit::focusriteRed, 6, "RED", "Focusrite Red 1", "POLISHED OPEN",
          "Measured British transformer preamp: polished, solid and subtly authoritative.",
          "VelmorPreFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam",
          F::red, { 0.18f, 0.1995f, 0.76f, 0.95f }, { 1.65f, 0.018f, 0.12f }, false,
          { S { Shape::highShelf, 15000.0, 0.7, 0.0035f }, S { Shape::identity } },
          { 0.55, 0.023 }, 1.0f,
          { 14.0f, 0.0f, 2.85794f, false, { trimNone, trimNone }, blendRed } },
        { Circuit::ssl4000, 7, "4K", "SSL 4000", "TIGHT CONSOLE",
          "Measured 4000-series console preamp: immediate, controlled and rhythmically precise.",
          "VelmorPreSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam",
          F::fourK, { 0.72f, 0.2796f, 0.08f, 0.89f }, { 4.1f, 0.01f, 0.08f }, true,
          { S { Shape::lowShelf, 42.0, 0.72, 0.059f }, S { Shape::highShelf, 9800.0, 0.62, 0.109f } },
          { 0.28, 0.047 }, -1.0f,
          { 14.0f, 0.0f, 3.75944f, false, { trimNone, trimNone }, blend4K } },
    });
}();

inline constexpr int numCircuits = static_cast<int> (circuits.size());

constexpr std::size_t circuitSlot (Circuit circuit) noexcept
{
    return static_cast<std::size_t> (circuit);
}

constexpr const CircuitDefinition& definitionOf (Circuit circuit) noexcept
{
    return circuits[circuitSlot (circuit)];
}

// The circuit at a place of the host's "model" choice (clamped to its range).
constexpr Circuit circuitOfChoice (int choiceIndex) noexcept
{
    const int index = std::clamp (choiceIndex, 0, numCircuits - 1);
    for (const auto& row : circuits)
        if (row.choiceIndex == index)
            return row.circuit;
    return Circuit::api512;
}

constexpr int choiceIndexOf (Circuit circuit) noexcept
{
    return definitionOf (circuit).choiceIndex;
}

// The captions in the order of the "model" choice.
inline constexpr std::array<const char*, numCircuits> circuitCaptions = []
{
    std::array<const char*, numCircuits> captions {};
    for (const auto& row : circuits)
        captions[static_cast<std::size_t> (row.choiceIndex)] = row.caption;
    return captions;
}();

// Every row sits at its own Circuit and every choice place is taken once.
static_assert ([]
{
    std::array<bool, numCircuits> taken {};
    for (std::size_t i = 0; i < circuits.size(); ++i)
    {
        const auto& row = circuits[i];
        if (circuitSlot (row.circuit) != i || row.choiceIndex < 0 || row.choiceIndex >= numCircuits || taken[static_cast<std::size_t> (row.choiceIndex)])
            return false;
        taken[static_cast<std::size_t> (row.choiceIndex)] = true;
    }
    return true;
}());
} // namespace velmor
