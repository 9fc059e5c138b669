#pragma once

// Names of every file the plug-ins embed, in one place. The channel strip's
// models are indexed like its "model" choice; each circuit exists at both
// native rates of the model runner.

#include <array>

namespace velmor::resources
{
enum class ModelRate
{
    rate48k,
    rate96k
};

inline constexpr int numPreCircuits = 8;

struct CircuitFileNames
{
    const char* model96;
    const char* model48;
};

inline constexpr std::array<CircuitFileNames, numPreCircuits> preModelFileNames { {
    { "VelmorPreApi512Atomic96A2.nam", "Api512Normal48.nam" },                   // "12"
    { "VelmorPreTransformerAtomic96A2.nam", "TransformerNormal48.nam" },         // "TR"
    { "VelmorPreGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam" },           // "GR"
    { "VelmorPreADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam" },           // "P1"
    { "VelmorPreNeve1073Atomic96A2.nam", "Neve1073Normal48.nam" },               // "73"
    { "VelmorPreElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam" }, // "25"
    { "VelmorPreFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam" },     // "RED"
    { "VelmorPreSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam" },                 // "4K"
} };

// The mix bus's transformer is the strip's "TR" circuit.
inline constexpr int transformerCircuitIndex = 1;

inline constexpr const char* busImpulseResponseFileName = "VelmorBusMasterChainStereoIR96.wav";

// nullptr for an index outside 0..7.
constexpr const char* preModelFileName (int circuitIndex, ModelRate rate)
{
    if (circuitIndex < 0 || circuitIndex >= numPreCircuits)
        return nullptr;
    const auto& names = preModelFileNames[static_cast<std::size_t> (circuitIndex)];
    return rate == ModelRate::rate96k ? names.model96 : names.model48;
}

constexpr const char* busTransformerFileName (ModelRate rate)
{
    return preModelFileName (transformerCircuitIndex, rate);
}

// A file compiled into the module: its bytes and size, or nullptr and 0.
struct EmbeddedFile
{
    const char* data = nullptr;
    int size = 0;

    bool isValid() const { return data != nullptr && size > 0; }
};
} // namespace velmor::resources
