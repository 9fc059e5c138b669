#pragma once

// Test hook of the engine (for tests and benchmarks, never the plug-ins).
// Documents of the fixed shape every embedded model has: one layer array of 23
// layers, 3 or 8 channels, leaky ReLU, layer 1x1, a 16-tap head with bias, at
// the 48 kHz or the 96 kHz dilation table. Weights are random from a seed and
// scaled so the residual stream stays around unit size.

#include "../wavenet/a2_fast/a2_fast_model.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace nam::test
{
enum class A2Rate
{
    k48,
    k96
};

// The shape's tables are the engine's own: these documents exist to be the
// shape the engine recognises. The values themselves are checked against the
// embedded model files, which the generator writes from the design's tables.
using nam::wavenet::a2_fast::a2KernelSizes;

// The dilation table of the rate.
const std::array<int, nam::wavenet::a2_fast::numLayers>& a2Dilations (A2Rate rate);

double a2SampleRate (A2Rate rate);

// The "WaveNet" configuration object of the shape.
nlohmann::json a2WaveNetConfig (int channels, A2Rate rate);

// Number of weights the shape consumes: 1871 for 3 channels, 12146 for 8.
int a2WeightCount (int channels);

// Random weights in the shape's weight order (rechannel, per layer: conv taps,
// conv bias, mixin, 1x1, 1x1 bias; head taps, head bias; head scale).
std::vector<float> a2RandomWeights (int channels, std::uint32_t seed);

// A complete "WaveNet" .nam document of the shape with random weights.
nlohmann::json a2WaveNetDocument (int channels, A2Rate rate, std::uint32_t seed);

// A "SlimmableContainer" document holding a 3-channel (max_value 0.5) and an
// 8-channel (max_value 1.0) model of the shape, as every embedded model is.
nlohmann::json a2ContainerDocument (A2Rate rate, std::uint32_t seed);
} // namespace nam::test
