#pragma once

#include "../wavenet/params.h"

#include <vector>

namespace nam::slimmable_wavenet
{
// Layer-array parameters of a WaveNet cut down to widths[i] channels in array
// i: the bottleneck shrinks in proportion (at least 1) when the layer 1x1 is
// active, and the arrays stay chained (input_size follows the previous array's
// width, head_size the next array's width; the last array keeps its outputs).
std::vector<wavenet::LayerArrayParams> slice_layer_array_params (const std::vector<wavenet::LayerArrayParams>& full,
                                                                 const std::vector<int>& widths);

// The weight vector of the sliced model: walks the full model's weights in
// their stored order and keeps the leading rows and columns of every matrix
// and the leading entries of every bias. Throws std::runtime_error for the
// array shapes that cannot be sliced this way, and when the vector does not
// fit the full layout.
std::vector<float> slice_weights (const std::vector<wavenet::LayerArrayParams>& full, const std::vector<int>& widths,
                                  const std::vector<float>& weights);
} // namespace nam::slimmable_wavenet
