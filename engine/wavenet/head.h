#pragma once

#include "conv.h"
#include "params.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace nam::wavenet
{
// Post-stack head: stages of activation followed by a dilation-1 convolution,
// from in_channels through channels to out_channels.
class Head
{
public:
    explicit Head (const HeadParams& params);

    std::size_t getNumWeights() const;
    void setWeights (WeightCursor& cursor);
    void setMaxBufferSize (int maxFrames);

    // Runs the stages on the first n columns of input; the activation of the
    // first stage works in place on input.
    void process (Eigen::MatrixXf& input, int n);

    const Eigen::MatrixXf& getOutput() const { return stages.back().getOutput(); }
    int getInChannels() const { return inChannels; }
    int getOutChannels() const { return outChannels; }
    int getReceptiveField() const;

private:
    std::vector<DilatedConv> stages;
    std::vector<std::shared_ptr<activations::Activation>> stageActivations;
    int inChannels;
    int outChannels;
};
} // namespace nam::wavenet
