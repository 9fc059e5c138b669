/*
 * Builds the post-stack head as a chain of stages and runs it on blocks of n frames. Each stage
 * applies its own activation in place to its input and then runs a convolution, and that
 * convolution's output becomes the next stage's input. Counting, loading and sizing all walk the
 * stages in one order, so the cursor must hold the weights in stage order. process changes the
 * caller's input matrix, and each later stage overwrites the previous stage's output in place.
 */
#include "head.h"

#include <stdexcept>
#include <utility>

namespace nam::wavenet
{
Head::Head (const HeadParams& params)
    : inChannels (params.in_channels), outChannels (params.out_channels)
{
    if (params.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet Head: kernel_sizes must be non-empty");

    // Both vectors grow in step, so stage s always pairs with stageActivations[s].
    const std::size_t count = params.kernel_sizes.size();
    stages.reserve (count);
    stageActivations.reserve (count);
    for (std::size_t s = 0; s < count; ++s)
    {
        const int kernelSize = params.kernel_sizes[s];
        if (kernelSize < 1)
            throw std::runtime_error ("WaveNet Head: kernel_sizes entries must be >= 1");

        // Each stage has an activation object of its own.
        auto activation = activations::make_activation (params.activation_config);
        if (activation == nullptr)
            throw std::runtime_error ("WaveNet Head: unsupported activation for post-stack head");

        // For example, three kernel sizes with in_channels 8, channels 16 and out_channels 1 give
        // stages of 8→16, 16→16 and 16→1. A single kernel size maps in_channels straight to
        // out_channels.
        const int in = s == 0 ? params.in_channels : params.channels;
        const int out = s + 1 == count ? params.out_channels : params.channels;
        stages.emplace_back (in, out, kernelSize, 1, true, 1);
        stageActivations.push_back (std::move (activation));
    }
}

std::size_t Head::getNumWeights() const
{
    std::size_t count = 0;
    for (const auto& stage : stages)
        count += stage.getNumWeights();
    return count;
}

void Head::setWeights (WeightCursor& cursor)
{
    for (auto& stage : stages)
        stage.setWeights (cursor);
}

void Head::setMaxBufferSize (int maxFrames)
{
    for (auto& stage : stages)
        stage.setMaxBufferSize (maxFrames);
}

void Head::process (Eigen::MatrixXf& input, int n)
{
    Eigen::MatrixXf* stageInput = &input;
    for (std::size_t s = 0; s < stages.size(); ++s)
    {
        // The first n columns are one contiguous run of rows x n values.
        stageActivations[s]->apply (stageInput->data(), static_cast<long> (stageInput->rows()) * n);
        // The convolution reads the values just activated in place.
        stages[s].process (*stageInput, n);
        // The next stage's activation then overwrites this stage's output in place.
        stageInput = &stages[s].getOutput();
    }
}

int Head::getReceptiveField() const
{
    // Every stage has dilation 1, so each one reaches kernelSize - 1 frames back. For example,
    // kernel sizes 3 and 1 give 2.
    int frames = 0;
    for (const auto& stage : stages)
        frames += stage.getKernelSize() - 1;
    return frames;
}
} // namespace nam::wavenet
