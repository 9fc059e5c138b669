#pragma once

// Test hook of the engine (for tests and benchmarks, never the plug-ins): a
// document of the embedded models' fixed shape runs through the fast model
// when loaded (nam::load_model); these build the general WaveNet for the same
// document and tell which of the two a model is, so that a benchmark can
// compare them without reaching into the engine's builders.

#include "velmor/engine/dsp.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::test
{
// Builds a "WaveNet" document through the general WaveNet, whatever builder
// loading would pick for it.
std::unique_ptr<DSP> makeGeneralWaveNet (const nlohmann::json& document);

// Whether a model is the fast fixed-shape WaveNet (3 or 8 channels).
bool isFastA2Model (const DSP& model);
} // namespace nam::test
