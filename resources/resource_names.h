#pragma once

// Names of every file the plug-ins embed. The channel strip's models are
// indexed like its "model" choice and named in the circuit table; each circuit
// exists at both native rates of the model runner.

#include "common/circuits.h"

namespace velmor::resources
{
enum class ModelRate
{
    rate48k,
    rate96k
};

inline constexpr int numPreCircuits = numCircuits;

// The mix bus's transformer is the strip's "TR" circuit.
inline constexpr int transformerCircuitIndex = circuitModelIndexOf (CircuitKind::transformer);

inline constexpr const char* busImpulseResponseFileName = "VelmorBusMasterChainStereoIR96.wav";

// nullptr for an index outside 0..7.
constexpr const char* preModelFileName (int circuitIndex, ModelRate rate)
{
    if (circuitIndex < 0 || circuitIndex >= numPreCircuits)
        return nullptr;
    const auto& circuit = circuitTable[static_cast<std::size_t> (circuitIndex)];
    return rate == ModelRate::rate96k ? circuit.model96File : circuit.model48File;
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
