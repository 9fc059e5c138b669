#pragma once

// Model files for the runner tests, serialised as the embedded files are.
// Besides the random models of the fixed shape, two tiny linear WaveNets make
// exact expectations possible: a memoryless gain and a two-tap comb.

#include "engine/test_hooks/a2_documents.h"
#include "support/wavenet_documents.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace runner_test
{
// One embedded model file: bytes that stay put while a slot refers to them.
struct ModelFile
{
    explicit ModelFile (const nlohmann::json& document) : bytes (document.dump()) {}
    explicit ModelFile (std::string text) : bytes (std::move (text)) {}

    const void* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

    std::string bytes;
};

// One layer of width 1, kernel 2 at the given dilation (1 when taps is 1),
// leaky ReLU of slope 1 (so the model is linear), no biases.
inline nlohmann::json linearLayerArray (int kernelSize, int dilation)
{
    auto layerArray = support::minimalLayerArray();
    layerArray["kernel_size"] = kernelSize;
    layerArray["dilations"] = { dilation };
    layerArray["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", 1.0 } };
    return layerArray;
}

// y[t] = gain x[t].
inline nlohmann::json gainDocument (float gain, std::optional<double> sampleRate)
{
    // rechannel, conv tap, conv bias, mixin, 1x1, 1x1 bias, head, head scale
    return support::namDocument ("WaveNet", support::minimalWaveNetConfig (nlohmann::json::array ({ linearLayerArray (1, 1) })),
                                 { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, gain }, sampleRate);
}

// y[t] = x[t] + x[t - delay].
inline nlohmann::json combDocument (int delay, double sampleRate)
{
    return support::namDocument ("WaveNet", support::minimalWaveNetConfig (nlohmann::json::array ({ linearLayerArray (2, delay) })),
                                 { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f }, sampleRate);
}

// A container whose narrow sub-model (width below 0.5) has gain smallGain and
// whose full one has gain fullGain.
inline nlohmann::json gainContainerDocument (float smallGain, float fullGain, double sampleRate)
{
    nlohmann::json submodels = nlohmann::json::array();
    submodels.push_back ({ { "max_value", 0.5 }, { "model", gainDocument (smallGain, sampleRate) } });
    submodels.push_back ({ { "max_value", 1.0 }, { "model", gainDocument (fullGain, sampleRate) } });
    return support::namDocument ("SlimmableContainer", { { "submodels", submodels } }, {}, sampleRate);
}

inline double rateOf (nam::test::A2Rate rate)
{
    return nam::test::a2SampleRate (rate);
}
} // namespace runner_test
