#pragma once

#include "velmor/engine/dsp.h"
#include "velmor/engine/slimmable_model.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nam::container
{
// One complete model of a container and the upper end of the widths it serves.
struct Submodel
{
    double max_value = 1.0;
    std::unique_ptr<DSP> model;
};

// Several complete models of one device, from small to large. Exactly one of
// them runs: the first whose threshold lies above the chosen width.
class ContainerModel : public DSP, public SlimmableModel
{
public:
    // Checks the thresholds and the sub-models' rates; the widest sub-model
    // starts active.
    ContainerModel (std::vector<Submodel> submodels, double sampleRate);
    ~ContainerModel() override;

    void warmUp() override;
    void process (float** inputs, float** outputs, int frames) override;
    int getWarmUpSamples() override;
    // Prepares (and, by its own flag, warms up) only the active sub-model.
    void reset (double sampleRate, int maxBlock) override;
    void setWarmUpOnReset (bool shouldWarmUp) override;

    // Resets the newly chosen sub-model before it becomes active.
    void setWidth (double width) override;
    std::vector<double> getWidthBoundaries() override;

    std::size_t getNumSubmodels() const { return submodels.size(); }
    std::size_t getActiveIndex() const { return static_cast<std::size_t> (activeIndex.load (std::memory_order_acquire)); }
    DSP& getSubmodel (std::size_t index) const { return *submodels.at (index).model; }

private:
    std::size_t indexForWidth (double width) const;
    DSP& activeModel() const;

    std::vector<Submodel> submodels;
    // Written under the mutex, read without it by the processing calls.
    std::atomic<std::int64_t> activeIndex { 0 };
    std::mutex mutex;
};
} // namespace nam::container
