/*
 * Builds and runs a WaveNet. WaveNetConfig::create first bounds the declared sizes by the weight
 * count. The constructor then checks how the condition model, layer arrays and head fit together,
 * builds them, reads the weights in the order arrays, head, scale, and sums the warm-up length.
 * setMaxBlockSize sizes every matrix and condition buffer that process writes, so it comes before
 * process, whose blocks are no longer than that size. process copies the input, derives the
 * condition rows and runs the arrays as a chain, each taking the previous array's layer and head
 * outputs. It then scales the last head outputs into the output channels, through the head when
 * one exists.
 */
#include "wavenet.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace nam::wavenet
{
namespace
{
// Runs in the constructor's initializer list before the body, so this is where an empty array list
// is first refused. Example: with_head true and a head with out_channels 2 gives 2 channels;
// otherwise the last array's head_size is used.
int outputChannelsOf (const std::vector<LayerArrayParams>& arrays, bool withHead, const std::optional<HeadParams>& headConfig)
{
    if (arrays.empty())
        throw std::runtime_error ("WaveNet requires at least one layer array");
    // A missing head configuration is reported once the base exists.
    if (withHead && headConfig)
        return headConfig->out_channels;
    return arrays.back().head_size;
}

std::string str (long long value)
{
    return std::to_string (value);
}

// How far back any layer may look, in samples: far beyond any model's
// receptive field (about 22 s at 48 kHz), far below what a corrupt size
// could make the history buffers take.
constexpr long long maximumLookBack = 1LL << 20;

// A corrupt document can claim sizes that would take gigabytes (and
// minutes) to build before the weight count shows that they are wrong. Every
// size below multiplies into at least one weight matrix, so none can exceed
// the number of weights given; such a document is refused as a weight
// mismatch before anything is built, as is a layer looking further back than
// any model does. (Documents only: a model built in code reports its
// structural faults first, as it always has.)
void checkSizesAgainstWeights (const std::vector<LayerArrayParams>& arrays, const std::optional<HeadParams>& head, std::size_t weightCount)
{
    // Signed so that comparing against negative sizes does not wrap; a negative size never counts
    // as too large here.
    const auto available = static_cast<long long> (weightCount);
    const auto tooLarge = [available] (long long size) { return size > available; };
    const auto refuse = [weightCount] {
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (weightCount) + " weights, but the model expects more.");
    };

    for (const auto& array : arrays)
    {
        // Example: with 1000 weights, channels of 5000 is refused before any buffer is sized; a
        // size of 1000 passes and is left to the exact count in setWeights.
        for (long long size : { array.input_size, array.condition_size, array.head_size, array.head_kernel_size, array.channels, array.bottleneck })
            if (tooLarge (size))
                refuse();
        for (std::size_t layer = 0; layer < array.kernel_sizes.size(); ++layer)
        {
            const long long taps = array.kernel_sizes[layer];
            if (tooLarge (taps))
                refuse();
            // Only layers that have a dilation are checked. Example: kernel size 3 with dilation
            // 512 looks back 2 * 512 = 1024 samples.
            if (layer < array.dilations.size() && (taps - 1) * static_cast<long long> (array.dilations[layer]) > maximumLookBack)
                throw std::runtime_error ("WaveNet layer looks back further than " + str (maximumLookBack) + " samples");
        }
    }
    if (head)
    {
        for (long long size : { head->in_channels, head->channels, head->out_channels })
            if (tooLarge (size))
                refuse();
        for (long long taps : head->kernel_sizes)
            if (tooLarge (taps))
                refuse();
    }
}
} // namespace

// The base gets its output count from outputChannelsOf before any check below has run.
WaveNet::WaveNet (int inChannelCount, const std::vector<LayerArrayParams>& layerArrayParams, float configuredHeadScale,
                  bool withHead, std::optional<HeadParams> headConfig, const std::vector<float>& weights,
                  std::unique_ptr<DSP> conditionModel, double expectedSampleRate)
    : DSP (inChannelCount, outputChannelsOf (layerArrayParams, withHead, headConfig), expectedSampleRate),
      inChannels (inChannelCount),
      conditionDsp (std::move (conditionModel)),
      headScale (configuredHeadScale)
{
    // setCondition feeds the WaveNet's own input rows to the condition model, so its input count
    // must match.
    if (conditionDsp != nullptr && conditionDsp->getNumInputChannels() != inChannels)
        throw std::runtime_error ("input channels of WaveNet (" + str (inChannels) + ") don't match input channels of condition DSP ("
                                  + str (conditionDsp->getNumInputChannels()) + "!\n");

    // The list is not empty here, because outputChannelsOf has already thrown for an empty one.
    const int lastHeadSize = layerArrayParams.back().head_size;
    if (withHead)
    {
        if (! headConfig)
            throw std::runtime_error ("WaveNet: with_head is true but head configuration is missing");
        // process feeds the last array's scaled head outputs to the head, so their row counts must
        // agree.
        if (headConfig->in_channels != lastHeadSize)
            throw std::runtime_error ("WaveNet head in_channels (" + str (headConfig->in_channels)
                                      + ") must match last layer array head_size (" + str (lastHeadSize) + ")");
        head = std::make_unique<Head> (*headConfig);
    }
    else if (headConfig)
    {
        // A head configuration without with_head is refused rather than ignored.
        throw std::runtime_error ("WaveNet: head configuration provided but with_head is false");
    }

    layerArrays.reserve (layerArrayParams.size());
    for (std::size_t i = 0; i < layerArrayParams.size(); ++i)
    {
        const auto& params = layerArrayParams[i];
        // Every array receives the condition matrix, whose rows are the condition model's outputs.
        if (conditionDsp != nullptr && params.condition_size != conditionDsp->getNumOutputChannels())
            throw std::runtime_error ("condition_size of layer " + str (static_cast<long long> (i)) + " ("
                                      + str (params.condition_size) + ") doesn't match output channels of condition DSP ("
                                      + str (conditionDsp->getNumOutputChannels()) + "!\n");

        // Added before checkLayerArrayShapes runs, because that check reads this array's head
        // input width from layerArrays[index].
        layerArrays.emplace_back (params);

        if (i > 0 && params.channels != layerArrayParams[i - 1].head_size)
            throw std::runtime_error ("channels of layer " + str (static_cast<long long> (i)) + " (" + str (params.channels)
                                      + ") doesn't match head_size of preceding layer ("
                                      + str (layerArrayParams[i - 1].head_size) + "!\n");
        checkLayerArrayShapes (i, params);
    }

    // Read only after every array and the head exist, since the needed count is summed from them.
    setWeights (weights);
    receptiveField = computeReceptiveField();
}

WaveNet::~WaveNet() = default;

void WaveNet::checkLayerArrayShapes (std::size_t index, const LayerArrayParams& params) const
{
    // Relations every valid model meets; a model breaking one would read rows
    // that do not exist, so it is rejected here instead.
    const auto i = static_cast<long long> (index);
    // The first array reads inputMatrix, which has inChannels rows.
    if (index == 0 && params.input_size != inChannels)
        throw std::runtime_error ("WaveNet: input_size of layer array 0 (" + str (params.input_size) + ") must equal in_channels ("
                                  + str (inChannels) + ")");
    if (index > 0)
    {
        const auto& previous = layerArrays[index - 1];
        // In process, later arrays read the preceding array's layer outputs.
        if (params.input_size != previous.getChannels())
            throw std::runtime_error ("WaveNet: input_size of layer array " + str (i) + " (" + str (params.input_size)
                                      + ") must equal channels of layer array " + str (i - 1) + " ("
                                      + str (previous.getChannels()) + ")");
        const int headWidth = layerArrays[index].getHeadInputWidth();
        // In process, the preceding array's head outputs become this array's head input.
        if (headWidth != previous.getHeadSize())
            throw std::runtime_error ("WaveNet: head input width of layer array " + str (i) + " (" + str (headWidth)
                                      + ") must equal head_size of layer array " + str (i - 1) + " ("
                                      + str (previous.getHeadSize()) + ")");
    }
    // Without a condition model, setCondition copies the input, so the condition has inChannels
    // rows.
    if (conditionDsp == nullptr && params.condition_size != inChannels)
        throw std::runtime_error ("WaveNet: condition_size of layer array " + str (i) + " (" + str (params.condition_size)
                                  + ") must equal in_channels (" + str (inChannels) + ") without a condition DSP");
}

void WaveNet::setWeights (const std::vector<float>& weights)
{
    // The count comes from the object graph, so a short vector is reported
    // without reading past its end.
    std::size_t needed = 1; // head_scale
    // Example: arrays needing 100 and 50 weights and a head needing 20 make 171. A vector of 170
    // floats is refused here, and one of 172 is refused at the end.
    for (const auto& array : layerArrays)
        needed += array.getNumWeights();
    if (head != nullptr)
        needed += head->getNumWeights();

    if (weights.size() < needed)
        throw std::runtime_error ("Weight mismatch: provided " + std::to_string (weights.size())
                                  + " weights, but the model expects more.");

    // The cursor moves through the arrays in order, then the head, then the scale, so the weight
    // layout follows that order.
    WeightCursor cursor = weights.begin();
    for (auto& array : layerArrays)
        array.setWeights (cursor);
    if (head != nullptr)
        head->setWeights (cursor);
    headScale = *cursor++;

    // A longer vector is only caught here, after reading, because the check above refuses only
    // short ones.
    if (cursor != weights.end())
        throw std::runtime_error ("Weight mismatch: assigned " + std::to_string (needed) + " weights, but "
                                  + std::to_string (weights.size()) + " were provided.");
}

int WaveNet::computeReceptiveField()
{
    // Starts from the condition model's warm-up, or 1 without one, and adds the receptive field of
    // each array and of the head. Example: no condition model, arrays of 100 and 50 and no head
    // give 151.
    int frames = conditionDsp != nullptr ? conditionDsp->getWarmUpSamples() : 1;
    for (const auto& array : layerArrays)
        frames += array.getReceptiveField();
    if (head != nullptr)
        frames += head->getReceptiveField();
    return frames;
}

void WaveNet::setWarmUpOnReset (bool shouldWarmUp)
{
    // The condition model is switched together with the WaveNet, so both warm up or neither does.
    DSP::setWarmUpOnReset (shouldWarmUp);
    if (conditionDsp != nullptr)
        conditionDsp->setWarmUpOnReset (shouldWarmUp);
}

void WaveNet::setMaxBlockSize (int maxBlock)
{
    DSP::setMaxBlockSize (maxBlock);
    // A negative block size is treated as 0.
    const int frames = std::max (maxBlock, 0);
    const auto bufferLength = static_cast<std::size_t> (frames);

    inputMatrix.resize (inChannels, frames);
    if (conditionDsp != nullptr)
    {
        conditionDsp->setMaxBlockSize (frames);
        const int conditionChannels = conditionDsp->getNumOutputChannels();
        conditionMatrix.resize (conditionChannels, frames);

        conditionInputBuffers.resize (static_cast<std::size_t> (inChannels));
        conditionOutputBuffers.resize (static_cast<std::size_t> (conditionChannels));
        // The pointer lists are rebuilt after every resize, since resizing a buffer may move its
        // data; clearing them first keeps exactly one pointer per buffer.
        conditionInputPointers.clear();
        conditionOutputPointers.clear();
        for (auto& buffer : conditionInputBuffers)
        {
            buffer.resize (bufferLength, 0.0f);
            conditionInputPointers.push_back (buffer.data());
        }
        for (auto& buffer : conditionOutputBuffers)
        {
            buffer.resize (bufferLength, 0.0f);
            conditionOutputPointers.push_back (buffer.data());
        }
    }
    else
    {
        // Without a condition model the condition is a copy of the input, so it has the input's
        // row count.
        conditionMatrix.resize (inChannels, frames);
    }

    for (auto& array : layerArrays)
        array.setMaxBufferSize (frames);
    if (head != nullptr)
    {
        head->setMaxBufferSize (frames);
        // Sized from the head's input count, which equals the last array's head_size.
        headInputMatrix.resize (head->getInChannels(), frames);
    }
}

void WaveNet::setInput (float** inputs, int frames)
{
    for (int c = 0; c < inChannels; ++c)
    {
        const float* x = inputs[c];
        for (int t = 0; t < frames; ++t)
            inputMatrix (c, t) = x[t];
    }
}

void WaveNet::setCondition (int frames)
{
    if (conditionDsp == nullptr)
    {
        // Only the block's columns are copied; the matrices keep their maximum-block width.
        conditionMatrix.leftCols (frames) = inputMatrix.leftCols (frames);
        return;
    }

    // The condition model takes float pointers, so the input rows go out through its buffers and
    // its outputs come back row by row into conditionMatrix.
    for (int c = 0; c < inChannels; ++c)
    {
        float* buffer = conditionInputPointers[static_cast<std::size_t> (c)];
        for (int t = 0; t < frames; ++t)
            buffer[t] = inputMatrix (c, t);
    }
    conditionDsp->process (conditionInputPointers.data(), conditionOutputPointers.data(), frames);
    for (std::size_t j = 0; j < conditionOutputPointers.size(); ++j)
    {
        const float* buffer = conditionOutputPointers[j];
        const auto row = static_cast<Eigen::Index> (j);
        for (int t = 0; t < frames; ++t)
            conditionMatrix (row, t) = buffer[t];
    }
}

void WaveNet::process (float** inputs, float** outputs, int frames)
{
    // An empty or negative block leaves the outputs untouched.
    if (frames <= 0)
        return;
    const int n = frames;

    setInput (inputs, n);
    setCondition (n);

    // Only the first array's head accumulator is cleared; each later array is handed the preceding
    // one's head outputs along with its layer outputs.
    layerArrays.front().clearHeadAccumulator (n);
    layerArrays.front().process (inputMatrix, conditionMatrix, n);
    for (std::size_t i = 1; i < layerArrays.size(); ++i)
        layerArrays[i].process (layerArrays[i - 1].getLayerOutputs(), conditionMatrix, layerArrays[i - 1].getHeadOutputs(), n);

    const Eigen::MatrixXf& headOutputs = layerArrays.back().getHeadOutputs();
    const int outChannels = getNumOutputChannels();
    if (head != nullptr)
    {
        // The head scale is applied before the head, not to the head's output.
        headInputMatrix.leftCols (n) = headScale * headOutputs.leftCols (n);
        head->process (headInputMatrix, n);
        const Eigen::MatrixXf& result = head->getOutput();
        for (int c = 0; c < outChannels; ++c)
            for (int t = 0; t < n; ++t)
                outputs[c][t] = result (c, t);
    }
    else
    {
        // Without a head the output count is the last array's head_size, so every output row
        // exists in headOutputs.
        for (int c = 0; c < outChannels; ++c)
            for (int t = 0; t < n; ++t)
                outputs[c][t] = headScale * headOutputs (c, t);
    }
}

//==============================================================================
std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float> weights, double sampleRate)
{
    // The model takes over the condition model and the head configuration; the
    // record keeps empty ones.
    checkSizesAgainstWeights (layer_array_params, head_config, weights.size());
    // Sizes are checked before anything is moved, so a refused document leaves the record as it
    // was.
    std::optional<HeadParams> head = std::move (head_config);
    // A moved-from optional still holds a value, so it is reset to leave the record empty.
    head_config.reset();
    auto model = std::make_unique<WaveNet> (in_channels, layer_array_params, head_scale, with_head, std::move (head), weights,
                                            std::move (condition_dsp), sampleRate);
    // Swapping with an empty vector frees the weights' storage once the model has read them.
    std::vector<float>().swap (weights);
    return model;
}
} // namespace nam::wavenet
