#pragma once

#include "conv.h"

#include <cstddef>

namespace nam::wavenet
{
// Feature-wise modulation of a signal by the condition: a one-by-one
// convolution of the condition gives a per-frame scale (and, with shift, an
// offset) for every row of the modulated signal.
class FiLM
{
public:
    FiLM (int conditionSize, int width, bool shift, int groups);

    std::size_t getNumWeights() const { return conditioning.getNumWeights(); }
    void setWeights (WeightCursor& cursor) { conditioning.setWeights (cursor); }
    void setMaxBufferSize (int maxFrames);

    // Output (first n columns) = modulated input.
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n);
    // The same, written back over the input.
    void processInPlace (Eigen::Ref<Eigen::MatrixXf> signal, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n);

    Eigen::MatrixXf& getOutput() { return output; }
    const Eigen::MatrixXf& getOutput() const { return output; }
    int getWidth() const { return width; }

private:
    void modulate (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> target,
                   const Eigen::Ref<const Eigen::MatrixXf>& condition, int n);

    PointwiseConv conditioning;
    Eigen::MatrixXf output;
    bool shift;
    int width;
};
} // namespace nam::wavenet
