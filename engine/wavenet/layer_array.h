#pragma once

#include "conv.h"
#include "layer.h"
#include "params.h"

#include <cstddef>
#include <vector>

namespace nam::wavenet
{
// A stack of layers at one residual width: a rechannel into the stack, the
// layers in dilation order, and a head rechannel over the sum of the layers'
// head outputs.
class LayerArray
{
public:
    explicit LayerArray (const LayerArrayParams& params);

    std::size_t getNumWeights() const;
    void setWeights (WeightCursor& cursor);
    void setMaxBufferSize (int maxFrames);

    // Zeroes the first n columns of the head accumulator (the first array starts from silence).
    void clearHeadAccumulator (int n);
    // First array: the head accumulator must have been cleared.
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n);
    // Later arrays: continue from the previous array's layer outputs and head outputs.
    void process (const Eigen::Ref<const Eigen::MatrixXf>& previousLayerOutputs, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                  const Eigen::Ref<const Eigen::MatrixXf>& previousHeadOutputs, int n);

    const Eigen::MatrixXf& getLayerOutputs() const { return layerOutputs; }
    const Eigen::MatrixXf& getHeadOutputs() const { return headRechannel.getOutput(); }

    int getChannels() const { return rechannel.getOutChannels(); }
    int getHeadInputWidth() const { return headInputWidth; }
    int getHeadSize() const { return headRechannel.getOutChannels(); }
    // Frames of history the array's convolutions reach back.
    int getReceptiveField() const;
    const std::vector<Layer>& getLayers() const { return layers; }

private:
    PointwiseConv rechannel;
    std::vector<Layer> layers;
    Eigen::MatrixXf layerOutputs;
    Eigen::MatrixXf headAccumulator;
    int headInputWidth;
    DilatedConv headRechannel;
};
} // namespace nam::wavenet
