/*
 * Implements grouped and depthwise one-by-one convolutions and a causal dilated convolution that
 * keeps its input history between blocks. Each part checks its shape when it is built and reports
 * its weight count. It then reads its weights from a shared cursor in a fixed order: group, output
 * row, input channel, then tap, with the bias last. The counts and this read order must agree.
 * setMaxBufferSize must run before process, because it sizes the output and, for the dilated
 * convolution, sizes and clears the ring buffer. process writes only the first n output columns,
 * and n must not exceed the frames given to setMaxBufferSize.
 */
#include "conv.h"

#include "matrix_product.h"

#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
void checkShape (int inChannels, int outChannels, int groups)
{
    // A group count below 1 or a negative width cannot describe any convolution;
    // reject them before the divisibility test would divide by zero.
    if (groups < 1)
        throw std::runtime_error ("numGroups (" + std::to_string (groups) + ") must be positive");
    if (inChannels < 0 || outChannels < 0)
        throw std::runtime_error ("convolution channel counts must not be negative (in_channels " + std::to_string (inChannels)
                                  + ", out_channels " + std::to_string (outChannels) + ")");
    // Example: 6 input channels in 4 groups throws; 8 in 4 groups gives 2 inputs per group.
    if (inChannels % groups != 0)
        throw std::runtime_error ("in_channels (" + std::to_string (inChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
    if (outChannels % groups != 0)
        throw std::runtime_error ("out_channels (" + std::to_string (outChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
}

bool isDepthwiseShape (int inChannels, int outChannels, int groups)
{
    // Only the exact case in = out = groups is depthwise, e.g. 16, 16, 16; 32 in, 16 out and 16
    // groups stays a grouped matrix.
    return inChannels == outChannels && outChannels == groups;
}

// out(c, t) += scale(c) x in(c, t) over the first n columns.
void addScaledPerChannel (Eigen::MatrixXf& out, const float* scale, const float* in, Eigen::Index inStride, int channels, int n)
{
    // Raw column pointers with an explicit input stride let the input be a window inside the
    // larger ring-buffer storage rather than a packed matrix.
    for (int t = 0; t < n; ++t)
    {
        float* y = out.col (t).data();
        const float* x = in + t * inStride;
        for (int c = 0; c < channels; ++c)
            y[c] += scale[c] * x[c];
    }
}

void addBias (Eigen::MatrixXf& out, const Eigen::VectorXf& bias, int n)
{
    // An empty bias means none was requested.
    if (bias.size() > 0)
        out.leftCols (n).colwise() += bias;
}
} // namespace

//==============================================================================
void InputRingBuffer::reset (int channels, int frames)
{
    maxFrames = frames;
    // Example: lookback 4 and 8 frames give 16 columns, and writing starts at column 4, so the
    // first block's taps read zeroed history.
    storage.setZero (channels, frames + 2 * lookback);
    writePosition = lookback;
}

void InputRingBuffer::write (const Eigen::Ref<const Eigen::MatrixXf>& input, int n)
{
    // Example with lookback 4 and length 16: a block of 8 written at 4 advances to 12, and the
    // next block (12 + 8 > 16) first copies columns 8 to 11 into 0 to 3, then writes at 4. n must
    // not exceed the frame count given to reset.
    if (writePosition + n > getLength())
    {
        // Keep exactly the history the oldest tap can still reach. The source
        // starts beyond column lookback (write position > 2 x lookback here),
        // so the two ranges never overlap.
        if (lookback > 0)
            storage.leftCols (lookback) = storage.middleCols (writePosition - lookback, lookback);
        writePosition = lookback;
    }
    storage.middleCols (writePosition, n) = input.leftCols (n);
}

//==============================================================================
PointwiseConv::PointwiseConv (int in, int out, bool withBias, int groupCount)
    : inChannels (in), outChannels (out), depthwise (false), channels (0), groups (groupCount)
{
    // The shape is validated before any weights are sized.
    checkShape (in, out, groupCount);
    depthwise = isDepthwiseShape (in, out, groupCount);
    if (depthwise)
    {
        channels = in;
        depthwiseWeight.setZero (in);
    }
    else
    {
        weight.setZero (out, in);
    }
    if (withBias)
        bias.setZero (out);
}

std::size_t PointwiseConv::getNumWeights() const
{
    // Only in-group weights are counted: 8 in, 8 out and 4 groups give 8 x 2 = 16, not 64; a
    // depthwise conv counts one per channel.
    const auto matrix = depthwise ? static_cast<std::size_t> (channels)
                                  : static_cast<std::size_t> (outChannels) * static_cast<std::size_t> (inChannels / groups);
    return matrix + static_cast<std::size_t> (bias.size());
}

void PointwiseConv::setWeights (WeightCursor& cursor)
{
    if (depthwise)
    {
        for (int c = 0; c < channels; ++c)
            depthwiseWeight (c) = *cursor++;
    }
    else
    {
        const int inPerGroup = inChannels / groups;
        const int outPerGroup = outChannels / groups;
        // Group first, then output row, then input channel within the group; off-group entries of
        // weight are never written and stay zero.
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < outPerGroup; ++r)
                for (int c = 0; c < inPerGroup; ++c)
                    weight (g * outPerGroup + r, g * inPerGroup + c) = *cursor++;
    }
    for (Eigen::Index o = 0; o < bias.size(); ++o)
        bias (o) = *cursor++;
}

void PointwiseConv::setMaxBufferSize (int maxFrames)
{
    // resize leaves the contents uninitialised; process overwrites every column it later exposes.
    output.resize (outChannels, maxFrames);
}

void PointwiseConv::process (const Eigen::Ref<const Eigen::MatrixXf>& input, int n)
{
    if (depthwise)
    {
        const float* w = depthwiseWeight.data();
        for (int t = 0; t < n; ++t)
        {
            float* y = output.col (t).data();
            const float* x = input.col (t).data();
            for (int c = 0; c < channels; ++c)
                y[c] = w[c] * x[c];
        }
        addBias (output, bias, n);
    }
    else if (bias.size() > 0)
    {
        // Starting from the bias saves a separate pass over the output.
        output.leftCols (n).colwise() = bias;
        accumulateProduct (output.leftCols (n), weight, input.leftCols (n));
    }
    else
    {
        assignProduct (output.leftCols (n), weight, input.leftCols (n));
    }
}

//==============================================================================
DilatedConv::DilatedConv (int in, int out, int taps, int dilationFrames, bool withBias, int groupCount)
    : inChannels (in),
      outChannels (out),
      kernelSize (taps),
      depthwise (false),
      channels (0),
      dilation (dilationFrames),
      groups (groupCount),
      lookback (0)
{
    // The shape is checked before kernel size and dilation, so a bad group count is reported
    // first.
    checkShape (in, out, groupCount);
    // The history length (taps - 1) x dilation must not be negative.
    if (taps < 1)
        throw std::runtime_error ("DilatedConv: kernel size (" + std::to_string (taps) + ") must be >= 1");
    if (dilationFrames < 0)
        throw std::runtime_error ("DilatedConv: dilation (" + std::to_string (dilationFrames) + ") must be >= 0");

    depthwise = isDepthwiseShape (in, out, groupCount);
    if (depthwise)
    {
        channels = in;
        depthwiseWeights.setZero (in, taps);
    }
    else
    {
        // Each tap gets a full out x in matrix even when grouped; the off-group entries stay zero
        // from this initialisation.
        weights.assign (static_cast<std::size_t> (taps), Eigen::MatrixXf::Zero (out, in));
    }
    if (withBias)
        bias.setZero (out);
    // Example: 3 taps at dilation 2 need 4 frames of history.
    lookback = (kernelSize - 1) * dilation;
    ring.setLookback (lookback);
}

std::size_t DilatedConv::getNumWeights() const
{
    const auto perTap = depthwise ? static_cast<std::size_t> (channels)
                                  : static_cast<std::size_t> (outChannels) * static_cast<std::size_t> (inChannels / groups);
    return perTap * static_cast<std::size_t> (kernelSize) + static_cast<std::size_t> (bias.size());
}

void DilatedConv::setWeights (WeightCursor& cursor)
{
    if (depthwise)
    {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < kernelSize; ++k)
                depthwiseWeights (c, k) = *cursor++;
    }
    else
    {
        const int inPerGroup = inChannels / groups;
        const int outPerGroup = outChannels / groups;
        // Tap is the innermost index, so all taps of one (output, input) pair sit next to each
        // other in the weight vector.
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < outPerGroup; ++r)
                for (int c = 0; c < inPerGroup; ++c)
                    for (int k = 0; k < kernelSize; ++k)
                        weights[static_cast<std::size_t> (k)] (g * outPerGroup + r, g * inPerGroup + c) = *cursor++;
    }
    for (Eigen::Index o = 0; o < bias.size(); ++o)
        bias (o) = *cursor++;
}

void DilatedConv::setMaxBufferSize (int frames)
{
    maxFrames = frames;
    // The lookback is reapplied before reset, because reset sizes the storage from it.
    lookback = (kernelSize - 1) * dilation;
    ring.setLookback (lookback);
    // With cleared history, the next block is convolved against zeros, as at the very start.
    ring.reset (inChannels, frames);
    output.setZero (outChannels, frames);
}

void DilatedConv::process (const Eigen::Ref<const Eigen::MatrixXf>& input, int n)
{
    // The block must be written before the taps read it, because the newest tap (offset 0) reads
    // these very columns.
    ring.write (input, n);

    // The taps accumulate onto the bias (or zero), in one pass over the output.
    if (bias.size() > 0)
        output.leftCols (n).colwise() = bias;
    else
        output.leftCols (n).setZero();
    for (int k = 0; k < kernelSize; ++k)
    {
        // With 3 taps at dilation 2, taps 0, 1 and 2 read 4, 2 and 0 frames back.
        const int offset = (kernelSize - 1 - k) * dilation;
        const auto window = ring.window (n, offset);
        if (depthwise)
        {
            addScaledPerChannel (output, depthwiseWeights.col (k).data(), window.data(), window.outerStride(), channels, n);
        }
        else
        {
            accumulateProduct (output.leftCols (n), weights[static_cast<std::size_t> (k)], window);
        }
    }

    // Advancing only after all taps keeps every window aligned to this block's write position.
    ring.advance (n);
}
} // namespace nam::wavenet
