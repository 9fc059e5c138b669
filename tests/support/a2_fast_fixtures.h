#pragma once

// Running fixed-shape documents through the fast model and the general
// WaveNet side by side.

#include "engine/test_hooks/a2_documents.h"
#include "engine/test_hooks/a2_model_paths.h"

#include "velmor/engine/dsp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nam::test
{
// A test signal: noise and two sines, peaking near 0.8.
std::vector<float> a2TestSignal (int length, std::uint32_t seed);

// Block sizes from 1 to maxBlock that add up to total, irregular on purpose:
// single samples, sizes around multiples of eight, and random ones.
std::vector<int> irregularBlockSizes (int total, int maxBlock, std::uint32_t seed);

// Feeds the signal through the model in the given blocks (through a separate
// output buffer) and returns the output.
std::vector<float> processInBlocks (DSP& model, const std::vector<float>& input, const std::vector<int>& blockSizes);

// Root mean square of a signal.
double rms (const std::vector<float>& signal);

// Largest absolute difference between two signals of the same length.
double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b);
} // namespace nam::test
