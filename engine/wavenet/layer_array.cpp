/*
 * Builds a stack of layers and runs it. A pointwise rechannel maps the input to the residual
 * width, and each layer takes the previous layer's residual output and adds its head output into a
 * shared head accumulator. A head rechannel convolution then turns the accumulator into the
 * array's head outputs. The accumulator must be prepared before the three-argument process: either
 * cleared, or seeded from the previous array's head outputs by the four-argument overload. Weights
 * are read in order: rechannel, then each layer, then the head rechannel.
 */
#include "layer_array.h"

#include <stdexcept>

namespace nam::wavenet
{
namespace
{
// Matches the rows of each layer's head output: head1x1.out_channels with a head 1x1, else
// bottleneck.
int headInputWidthOf (const LayerArrayParams& params)
{
    return params.head1x1.active ? params.head1x1.out_channels : params.bottleneck;
}

// Runs inside the constructor's initialiser list for rechannel, the first member declared, so the
// lists are checked before any member is built. Returning params lets the call feed that
// initialiser directly.
const LayerArrayParams& checkedLayerLists (const LayerArrayParams& params)
{
    // Records made in code bypass the parser's checks; every layer needs its
    // entry in each per-layer list.
    const auto d = params.dilations.size();
    if (d == 0)
        throw std::invalid_argument ("LayerArray: dilations must not be empty");
    if (params.kernel_sizes.size() != d || params.activation_configs.size() != d || params.gating_modes.size() != d
        || params.secondary_activation_configs.size() != d)
        throw std::invalid_argument ("LayerArray: kernel_sizes, activation_configs, gating_modes and "
                                     "secondary_activation_configs must have one entry per dilation");
    return params;
}
} // namespace

LayerArray::LayerArray (const LayerArrayParams& params)
    : rechannel (checkedLayerLists (params).input_size, params.channels, false, 1),
      headInputWidth (headInputWidthOf (params)),
      headRechannel (headInputWidthOf (params), params.head_size, params.head_kernel_size, 1, params.head_bias, 1)
{
    layers.reserve (params.dilations.size());
    for (std::size_t i = 0; i < params.dilations.size(); ++i)
        layers.emplace_back (LayerParams (params, i));
}

std::size_t LayerArray::getNumWeights() const
{
    std::size_t count = rechannel.getNumWeights();
    for (const auto& layer : layers)
        count += layer.getNumWeights();
    return count + headRechannel.getNumWeights();
}

void LayerArray::setWeights (WeightCursor& cursor)
{
    rechannel.setWeights (cursor);
    for (auto& layer : layers)
        layer.setWeights (cursor);
    headRechannel.setWeights (cursor);
}

void LayerArray::setMaxBufferSize (int maxFrames)
{
    rechannel.setMaxBufferSize (maxFrames);
    headRechannel.setMaxBufferSize (maxFrames);
    for (auto& layer : layers)
        layer.setMaxBufferSize (maxFrames);
    layerOutputs.resize (getChannels(), maxFrames);
    headAccumulator.resize (headInputWidth, maxFrames);
}

void LayerArray::clearHeadAccumulator (int n)
{
    headAccumulator.leftCols (n).setZero();
}

void LayerArray::process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n)
{
    rechannel.process (input, n);

    // Each layer reads the previous layer's output directly, without a copy.
    const Eigen::MatrixXf* layerInput = &rechannel.getOutput();
    for (auto& layer : layers)
    {
        layer.process (*layerInput, condition, n);
        // Sums into whatever the accumulator already holds. That is zero after
        // clearHeadAccumulator, or the previous array's head outputs.
        headAccumulator.leftCols (n) += layer.getHeadOutput().leftCols (n);
        layerInput = &layer.getOutput();
    }

    // Copied because later arrays read this matrix as their input.
    layerOutputs.leftCols (n) = layers.back().getOutput().leftCols (n);
    headRechannel.process (headAccumulator, n);
}

void LayerArray::process (const Eigen::Ref<const Eigen::MatrixXf>& previousLayerOutputs,
                          const Eigen::Ref<const Eigen::MatrixXf>& condition,
                          const Eigen::Ref<const Eigen::MatrixXf>& previousHeadOutputs, int n)
{
    // Overwrites the accumulator rather than adding to it, so no clear is needed before this
    // overload.
    headAccumulator.leftCols (n) = previousHeadOutputs.leftCols (n);
    process (previousLayerOutputs, condition, n);
}

int LayerArray::getReceptiveField() const
{
    int frames = 0;
    for (const auto& layer : layers)
        frames += (layer.getKernelSize() - 1) * layer.getDilation();
    // For example, kernel size 3 with dilations 1, 2 and 4 gives 2 + 4 + 8 = 14 frames, and a head
    // kernel of 1 adds none.
    return frames + headRechannel.getKernelSize() - 1;
}
} // namespace nam::wavenet
