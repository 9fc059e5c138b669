#include "slimmable_wavenet.h"

#include "velmor/engine/model_loading.h"
#include "../wavenet/wavenet.h"
#include "slicing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nam::slimmable_wavenet
{
namespace
{
int outputChannelsOf (const std::vector<wavenet::LayerArrayParams>& arrays)
{
    // Without arrays the width-list checks report the fault.
    return arrays.empty() ? 1 : arrays.back().head_size;
}

void checkAllowedChannels (const std::vector<wavenet::LayerArrayParams>& arrays, const std::vector<std::vector<int>>& lists)
{
    if (lists.size() != arrays.size())
        throw std::runtime_error ("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");

    bool anySlimmable = false;
    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        const auto& list = lists[i];
        if (list.empty())
            continue;
        anySlimmable = true;
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k] <= list[k - 1])
                throw std::runtime_error ("SlimmableWavenet: allowed_channels must be sorted ascending");
        if (list.back() != arrays[i].channels)
            throw std::runtime_error ("SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
        // A width of zero channels (or fewer) would build a model without rows.
        if (list.front() < 1)
            throw std::runtime_error ("SlimmableWavenet: allowed_channels entries must be >= 1");
    }

    if (! anySlimmable)
        throw std::runtime_error ("SlimmableWavenet: at least one layer array must have allowed_channels");
}
} // namespace

SlimmableWavenet::SlimmableWavenet (std::vector<wavenet::LayerArrayParams> params, std::vector<std::vector<int>> allowedChannels,
                                    int inChannelCount, float configuredHeadScale, bool hasPostStackHead,
                                    nlohmann::json conditionConfig, std::vector<float> fullWeights, double expectedSampleRate)
    : DSP (inChannelCount, outputChannelsOf (params), expectedSampleRate),
      layerArrayParams (std::move (params)),
      perArrayAllowedChannels (std::move (allowedChannels)),
      inChannels (inChannelCount),
      headScale (configuredHeadScale),
      withHead (hasPostStackHead),
      conditionDspConfig (std::move (conditionConfig)),
      weights (std::move (fullWeights))
{
    checkAllowedChannels (layerArrayParams, perArrayAllowedChannels);
    if (withHead)
        throw std::runtime_error ("SlimmableWavenet: post-stack head is not supported");

    activateWidths (fullWidths());
}

SlimmableWavenet::~SlimmableWavenet() = default;

std::vector<int> SlimmableWavenet::fullWidths() const
{
    std::vector<int> widths;
    for (const auto& p : layerArrayParams)
        widths.push_back (p.channels);
    return widths;
}

void SlimmableWavenet::activateWidths (const std::vector<int>& widths)
{
    if (activeModel != nullptr && widths == activeWidths)
        return;

    stagedModel.store (nullptr);
    activeModel = buildSlicedModel (widths);
    activeWidths = widths;
    handedWidths = widths;
    if (lastMaxBlockSize > 0)
        activeModel->reset (lastSampleRate, lastMaxBlockSize);
}

std::shared_ptr<DSP> SlimmableWavenet::buildSlicedModel (const std::vector<int>& widths)
{
    const bool fullWidth = widths == fullWidths();

    std::vector<wavenet::LayerArrayParams> slicedParams;
    std::vector<float> modelWeights;
    if (fullWidth)
    {
        modelWeights = weights;
    }
    else
    {
        slicedParams = slice_layer_array_params (layerArrayParams, widths);
        modelWeights = slice_weights (layerArrayParams, widths, weights);
    }

    std::unique_ptr<DSP> conditionDsp;
    if (! conditionDspConfig.is_null())
        conditionDsp = load_model (conditionDspConfig);

    const double rate = lastSampleRate > 0.0 ? lastSampleRate : getExpectedSampleRate();
    auto model = std::make_shared<wavenet::WaveNet> (inChannels, fullWidth ? layerArrayParams : slicedParams, headScale, withHead,
                                                     std::nullopt, modelWeights, std::move (conditionDsp), rate);
    model->setWarmUpOnReset (getWarmUpOnReset());
    ++modelsBuilt;
    return model;
}

std::vector<int> SlimmableWavenet::widthsFor (double width) const
{
    std::vector<int> widths;
    widths.reserve (layerArrayParams.size());
    for (std::size_t i = 0; i < layerArrayParams.size(); ++i)
    {
        const auto& list = perArrayAllowedChannels[i];
        if (list.empty())
        {
            widths.push_back (layerArrayParams[i].channels);
            continue;
        }

        // Computed in double so that widths far outside 0..1 clamp instead of
        // overflowing; a NaN width selects the full list end like the
        // container does.
        const double last = static_cast<double> (list.size() - 1);
        double k = std::floor (static_cast<double> (list.size()) * width);
        if (std::isnan (k))
            k = last;
        k = std::clamp (k, 0.0, last);
        widths.push_back (list[static_cast<std::size_t> (k)]);
    }
    return widths;
}

void SlimmableWavenet::setWidth (double width)
{
    releaseRetiredModel();
    stageWidths (widthsFor (width));
}

// Runs on the preparing thread while the audio thread may be installing the
// waiting model, so it never looks at the active model or its widths: what it
// handed over last tells it what runs, or will run at the next block.
void SlimmableWavenet::stageWidths (const std::vector<int>& widths)
{
    if (widths == handedWidths)
        return; // running, or waiting to run

    // Back to the width still running: the waiting model is withdrawn, unless
    // the audio thread has just taken it.
    if (widths == widthsBeforeHandOver && stagedModel.exchange (nullptr) != nullptr)
    {
        handedWidths = widths;
        return;
    }

    auto staged = std::make_shared<StagedSlimModel>();
    staged->model = buildSlicedModel (widths);
    staged->widths = widths;
    // Sized and, with warm-up on reset, warmed up before the audio thread sees it.
    if (lastMaxBlockSize > 0)
        staged->model->reset (lastSampleRate, lastMaxBlockSize);

    // Replacing a model still waiting leaves the running one as it was;
    // otherwise the model handed over last is the one running now.
    if (stagedModel.exchange (std::move (staged)) == nullptr)
        widthsBeforeHandOver = handedWidths;
    handedWidths = widths;
}

std::shared_ptr<DSP> SlimmableWavenet::getStagedModel() const
{
    const auto waiting = stagedModel.load();
    return waiting != nullptr ? waiting->model : nullptr;
}

std::vector<int> SlimmableWavenet::getStagedWidths() const
{
    const auto waiting = stagedModel.load();
    return waiting != nullptr ? waiting->widths : std::vector<int> {};
}

void SlimmableWavenet::releaseRetiredModel()
{
    retiredModel.store (nullptr);
}

void SlimmableWavenet::warmUp()
{
    releaseRetiredModel();
    activeModel->warmUp();
    if (const auto waiting = stagedModel.load())
        waiting->model->warmUp();
}

void SlimmableWavenet::reset (double sampleRate, int maxBlock)
{
    releaseRetiredModel();
    lastSampleRate = sampleRate;
    lastMaxBlockSize = maxBlock;
    activeModel->reset (sampleRate, maxBlock);
    if (const auto waiting = stagedModel.load())
        waiting->model->reset (sampleRate, maxBlock);
}

void SlimmableWavenet::setWarmUpOnReset (bool shouldWarmUp)
{
    releaseRetiredModel();
    DSP::setWarmUpOnReset (shouldWarmUp);
    activeModel->setWarmUpOnReset (shouldWarmUp);
    if (const auto waiting = stagedModel.load())
        waiting->model->setWarmUpOnReset (shouldWarmUp);
}

void SlimmableWavenet::process (float** inputs, float** outputs, int frames)
{
    if (auto incoming = stagedModel.exchange (nullptr))
    {
        // The record that brought the new model takes the replaced one away:
        // swapping moves no memory, and parking the record leaves its release
        // to the preparing thread.
        std::swap (activeModel, incoming->model);
        std::swap (activeWidths, incoming->widths);
        std::shared_ptr<StagedSlimModel> empty;
        retiredModel.compare_exchange_strong (empty, std::move (incoming));
        // Should the parking slot still be occupied, the record is released
        // here as the last resort.
    }

    activeModel->process (inputs, outputs, frames);
}

std::vector<double> SlimmableWavenet::getWidthBoundaries()
{
    std::vector<double> boundaries;
    for (const auto& list : perArrayAllowedChannels)
    {
        const auto n = list.size();
        for (std::size_t j = 1; j < n; ++j)
            boundaries.push_back (static_cast<double> (j) / static_cast<double> (n));
    }
    std::sort (boundaries.begin(), boundaries.end());
    boundaries.erase (std::unique (boundaries.begin(), boundaries.end()), boundaries.end());
    return boundaries;
}
} // namespace nam::slimmable_wavenet
