#pragma once

// Names of every file the plug-ins embed. The channel strip's models are
// named in the circuit table and numbered like its "model" choice; each
// circuit exists at both native rates of the model runner.

#include "velmor/common/circuits.h"

namespace velmor::resources
{
enum class ModelRate
{
    rate48k,
    rate96k
};

inline constexpr int numPreCircuits = numCircuits;

constexpr const char* preModelFileName (Circuit circuit, ModelRate rate)
{
    const auto& row = definitionOf (circuit);
    return rate == ModelRate::rate96k ? row.model96File : row.model48File;
}

inline constexpr const char* busImpulseResponseFileName = "VelmorBusMasterChainStereoIR96.wav";

// By place in the "model" choice; nullptr for an index outside it.
constexpr const char* preModelFileName (int choiceIndex, ModelRate rate)
{
    if (choiceIndex < 0 || choiceIndex >= numPreCircuits)
        return nullptr;
    return preModelFileName (circuitOfChoice (choiceIndex), rate);
}

// The mix bus's transformer is the strip's "TR" circuit.
constexpr const char* busTransformerFileName (ModelRate rate)
{
    return preModelFileName (Circuit::transformer, rate);
}

// A file compiled into the module: its bytes and size, or nullptr and 0.
struct EmbeddedFile
{
    const char* data = nullptr;
    int size = 0;

    bool isValid() const { return data != nullptr && size > 0; }
};
} // namespace velmor::resources
