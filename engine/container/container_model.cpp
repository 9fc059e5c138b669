/*
 * Holds several complete DSP models and forwards warm-up, processing and the warm-up sample count
 * to the one chosen by activeIndex. setWidth maps a width to a sub-model, resets it at the
 * recorded host rate and block size, and only then publishes its index; reset and setWidth share a
 * mutex, while processing reads the index without it.
 */
#include "container_model.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace nam::container
{
namespace
{
// Default stream formatting, so a rate reads "48000" and an unknown one "-1".
std::string formatRate (double rate)
{
    std::ostringstream stream;
    stream << rate;
    return stream.str();
}

void checkSubmodels (const std::vector<Submodel>& submodels, double sampleRate)
{
    if (submodels.empty())
        throw std::runtime_error ("ContainerModel: no submodels provided");

    // Thresholds must rise strictly: 0.3, 0.7, 1.0 passes, 0.5, 0.5 throws.
    for (std::size_t i = 1; i < submodels.size(); ++i)
        if (submodels[i - 1].max_value >= submodels[i].max_value)
            throw std::runtime_error ("ContainerModel: submodels must be sorted by ascending max_value");

    if (submodels.back().max_value < 1.0)
        throw std::runtime_error ("ContainerModel: last submodel max_value must be >= 1.0");

    for (const auto& submodel : submodels)
    {
        const double rate = submodel.model->getExpectedSampleRate();
        // A rate of -1 on either side counts as unknown and matches anything.
        if (rate != sampleRate && rate != -1.0 && sampleRate != -1.0)
            throw std::runtime_error ("ContainerModel: submodel sample rate mismatch (expected " + formatRate (sampleRate)
                                      + ", got " + formatRate (rate) + ")");
    }
}
} // namespace

ContainerModel::ContainerModel (std::vector<Submodel> models, double sampleRate)
    : DSP (1, 1, sampleRate),
      submodels (std::move (models))
{
    checkSubmodels (submodels, sampleRate);
    activeIndex.store (static_cast<std::int64_t> (submodels.size()) - 1, std::memory_order_release);
}

ContainerModel::~ContainerModel() = default;

DSP& ContainerModel::activeModel() const
{
    // The acquire load pairs with setWidth's release store, so a thread seeing a new index also
    // sees that sub-model's reset.
    return *submodels[static_cast<std::size_t> (activeIndex.load (std::memory_order_acquire))].model;
}

void ContainerModel::warmUp()
{
    activeModel().warmUp();
}

void ContainerModel::process (float** inputs, float** outputs, int frames)
{
    activeModel().process (inputs, outputs, frames);
}

int ContainerModel::getWarmUpSamples()
{
    return activeModel().getWarmUpSamples();
}

void ContainerModel::reset (double sampleRate, int maxBlock)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // The base records the host rate and the block size; its own warm-up is
    // kept off here because warming up is the active sub-model's business.
    const bool warmUpFlag = getWarmUpOnReset();
    DSP::setWarmUpOnReset (false);
    DSP::reset (sampleRate, maxBlock);
    DSP::setWarmUpOnReset (warmUpFlag);

    // Other sub-models are reset only when setWidth selects them, using the rate and block size
    // the base just recorded.
    activeModel().reset (sampleRate, maxBlock);
}

void ContainerModel::setWarmUpOnReset (bool shouldWarmUp)
{
    DSP::setWarmUpOnReset (shouldWarmUp);
    for (auto& submodel : submodels)
        submodel.model->setWarmUpOnReset (shouldWarmUp);
}

std::size_t ContainerModel::indexForWidth (double width) const
{
    // The first threshold strictly above the width wins: with 0.3, 0.7, 1.0, width 0.3 picks index
    // 1 and 0.9 picks 2; widths at or above the last threshold take the last sub-model.
    for (std::size_t i = 0; i < submodels.size(); ++i)
        if (width < submodels[i].max_value)
            return i;
    return submodels.size() - 1;
}

void ContainerModel::setWidth (double width)
{
    const auto index = static_cast<std::int64_t> (indexForWidth (width));
    // This unlocked check skips the mutex when nothing changes; the check under the lock catches
    // another thread that chose the same index meanwhile.
    if (index == activeIndex.load (std::memory_order_acquire))
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    if (index == activeIndex.load (std::memory_order_acquire))
        return;

    // The newly chosen sub-model is prepared completely before the processing
    // calls can see it.
    const double rate = hasHostRate() ? getHostRate() : getExpectedSampleRate();
    submodels[static_cast<std::size_t> (index)].model->reset (rate, getMaxBlockSize());
    activeIndex.store (index, std::memory_order_release);
}

std::vector<double> ContainerModel::getWidthBoundaries()
{
    std::vector<double> boundaries;
    // The last threshold is left out: 0.3, 0.7, 1.0 gives {0.3, 0.7}.
    for (std::size_t i = 0; i + 1 < submodels.size(); ++i)
        boundaries.push_back (submodels[i].max_value);
    return boundaries;
}
} // namespace nam::container
