#pragma once

// The channel strip's eight preamp circuits and what each one is made of.
//
// A circuit has two numbers. Its model index is the order of the "model"
// choice, of the editor's circuit keys and of the embedded model files; its
// kind is the order in which the colour stage (colour kernels, circuit
// equalisers, alive engine) and the neural stage's weights number the
// circuits. circuitKindOf is the one way from the first to the second.

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmor
{
enum class CircuitKind
{
    api512 = 0,        // "12"
    neve1073 = 1,      // "73"
    aDesignsP1 = 2,    // "P1"
    electrodyne25 = 3, // "25"
    greatRiver = 4,    // "GR"
    transformer = 5,   // "TR"
    focusriteRed = 6,  // "RED"
    ssl4000 = 7        // "4K"
};

struct CircuitFacts
{
    const char* caption;     // the "model" choice text and the editor key's caption
    const char* displayName; // the name error texts use
    CircuitKind kind;
    const char* model96File; // embedded model files at the two native rates
    const char* model48File;
};

inline constexpr int numCircuits = 8;

// By model index.
inline constexpr std::array<CircuitFacts, numCircuits> circuitTable { {
    { "12", "API 512c", CircuitKind::api512, "VelmorPreApi512Atomic96A2.nam", "Api512Normal48.nam" },
    { "TR", "Transformer pair", CircuitKind::transformer, "VelmorPreTransformerAtomic96A2.nam", "TransformerNormal48.nam" },
    { "GR", "Great River", CircuitKind::greatRiver, "VelmorPreGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam" },
    { "P1", "A-Designs P1 Unit 2", CircuitKind::aDesignsP1, "VelmorPreADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam" },
    { "73", "1073", CircuitKind::neve1073, "VelmorPreNeve1073Atomic96A2.nam", "Neve1073Normal48.nam" },
    { "25", "Electrodyne 2501", CircuitKind::electrodyne25, "VelmorPreElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam" },
    { "RED", "Focusrite Red 1", CircuitKind::focusriteRed, "VelmorPreFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam" },
    { "4K", "SSL 4000", CircuitKind::ssl4000, "VelmorPreSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam" },
} };

// The facts of a model index, clamped to 0..7.
constexpr const CircuitFacts& circuitFacts (int modelIndex) noexcept
{
    return circuitTable[static_cast<std::size_t> (std::clamp (modelIndex, 0, numCircuits - 1))];
}

// Model index (clamped to 0..7) -> circuit kind 0..7.
constexpr int circuitKindOf (int modelIndex) noexcept
{
    return static_cast<int> (circuitFacts (modelIndex).kind);
}

// The model index of a kind; the inverse of circuitKindOf.
constexpr int circuitModelIndexOf (CircuitKind kind) noexcept
{
    for (int index = 0; index < numCircuits; ++index)
        if (circuitTable[static_cast<std::size_t> (index)].kind == kind)
            return index;
    return 0;
}

// The captions by model index.
inline constexpr std::array<const char*, numCircuits> circuitCaptions = []
{
    std::array<const char*, numCircuits> captions {};
    for (std::size_t i = 0; i < captions.size(); ++i)
        captions[i] = circuitTable[i].caption;
    return captions;
}();
} // namespace velmor
