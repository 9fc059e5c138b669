#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <vector>

namespace nam::wavenet
{
// Read position in a model's flat weight vector; every part advances it past
// the floats it takes.
using WeightCursor = std::vector<float>::const_iterator;

// History of a dilated convolution's input. The newest block is written after
// the last lookback columns of history, so every tap reads one contiguous
// window; when the next block no longer fits, the reachable history is copied
// back to the start (at most once per block) instead of shifting every block.
class InputRingBuffer
{
public:
    void setLookback (int frames) { lookback = frames; }

    // Storage channels x (maxFrames + 2 x lookback), all zero, write position = lookback.
    void reset (int channels, int maxFrames);
    void write (const Eigen::Ref<const Eigen::MatrixXf>& input, int n);
    // n columns starting offset columns before the write position.
    Eigen::MatrixXf::ConstColsBlockXpr window (int n, int offset) const { return storage.middleCols (writePosition - offset, n); }
    void advance (int n) { writePosition += n; }

    int getWritePosition() const { return writePosition; }
    int getLength() const { return static_cast<int> (storage.cols()); }

private:
    Eigen::MatrixXf storage;
    int writePosition = 0;
    int lookback = 0;
    int maxFrames = 0;
};

// One-by-one convolution: output = W x input (+ bias). Grouped weights live in
// a full out x in matrix whose off-group blocks stay zero; in = out = groups is
// stored as one weight per channel and applied element-wise.
class PointwiseConv
{
public:
    PointwiseConv (int inChannels, int outChannels, bool withBias, int groups);

    std::size_t getNumWeights() const;
    void setWeights (WeightCursor& cursor);
    void setMaxBufferSize (int maxFrames);

    // Writes the first n columns of the output from the first n columns of input.
    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, int n);

    Eigen::MatrixXf& getOutput() { return output; }
    const Eigen::MatrixXf& getOutput() const { return output; }
    int getInChannels() const { return inChannels; }
    int getOutChannels() const { return outChannels; }
    bool isDepthwise() const { return depthwise; }

private:
    int inChannels;
    int outChannels;
    Eigen::MatrixXf weight;            // out x in, unused when depthwise
    bool depthwise;
    int channels;                      // depthwise only
    Eigen::VectorXf depthwiseWeight;   // one per channel
    Eigen::VectorXf bias;              // empty without bias
    int groups;
    Eigen::MatrixXf output;
};

// Causal dilated convolution over taps: tap k multiplies the input delayed by
// (taps - 1 - k) x dilation frames, so tap 0 is the oldest. Its input history
// survives between blocks in the ring buffer.
class DilatedConv
{
public:
    DilatedConv (int inChannels, int outChannels, int kernelSize, int dilation, bool withBias, int groups);

    std::size_t getNumWeights() const;
    void setWeights (WeightCursor& cursor);
    // Sizes the output and clears the history.
    void setMaxBufferSize (int maxFrames);

    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, int n);

    Eigen::MatrixXf& getOutput() { return output; }
    const Eigen::MatrixXf& getOutput() const { return output; }
    int getInChannels() const { return inChannels; }
    int getOutChannels() const { return outChannels; }
    int getKernelSize() const { return kernelSize; }
    int getDilation() const { return dilation; }
    bool isDepthwise() const { return depthwise; }
    const InputRingBuffer& getRingBuffer() const { return ring; }

private:
    int inChannels;
    int outChannels;
    int kernelSize;
    std::vector<Eigen::MatrixXf> weights;  // one out x in matrix per tap, unused when depthwise
    bool depthwise;
    int channels;                          // depthwise only
    Eigen::MatrixXf depthwiseWeights;      // channels x taps
    Eigen::VectorXf bias;                  // empty without bias
    int dilation;
    int groups;
    InputRingBuffer ring;
    int lookback;
    Eigen::MatrixXf output;
    int maxFrames = 0;
};
} // namespace nam::wavenet
