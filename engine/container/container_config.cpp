/*
 * Turns a SlimmableContainer JSON object into a prototype that builds ContainerModel instances.
 * makePrototype reads each element of "submodels" in order, loads its "model" document through
 * parse_model_file and make_prototype, and pairs it with its max_value threshold;
 * ContainerPrototype::instantiate then builds fresh sub-models from those prototypes and hands
 * them to ContainerModel, which checks them.
 */
#include "container_config.h"

#include "velmor/engine/model_loading.h"
#include "velmor/engine/model_prototype.h"
#include "container_model.h"

#include <stdexcept>

namespace nam::container
{
ContainerConfig::ContainerConfig (nlohmann::json configObject, double rate)
    : config (std::move (configObject)),
      sample_rate (rate)
{
}

namespace
{
class ContainerPrototype : public ModelPrototype
{
public:
    struct Entry
    {
        double max_value;
        std::shared_ptr<const ModelPrototype> model;
    };

    ContainerPrototype (std::vector<Entry> submodels, double rate)
        : entries (std::move (submodels)), sampleRate (rate)
    {
    }

    std::unique_ptr<DSP> instantiate() const override
    {
        std::vector<Submodel> submodels;
        submodels.reserve (entries.size());
        for (const auto& entry : entries)
            submodels.push_back ({ entry.max_value, entry.model->instantiate() });
        return std::make_unique<ContainerModel> (std::move (submodels), sampleRate);
    }

private:
    std::vector<Entry> entries;
    double sampleRate;
};
} // namespace

std::unique_ptr<DSP> ContainerConfig::create (std::vector<float> weights, double sampleRate)
{
    // makePrototype already builds one container for its checks, so this builds two and returns
    // the second.
    return makePrototype (weights, sampleRate)->instantiate();
}

std::shared_ptr<const ModelPrototype> ContainerConfig::makePrototype (const std::vector<float>&, double sampleRate)
{
    const auto entry = config.find ("submodels");
    // A missing key, a non-array or an empty array throws before any sub-model is read.
    if (entry == config.end() || ! entry->is_array() || entry->empty())
        throw std::runtime_error ("SlimmableContainer: 'submodels' must be a non-empty array");

    std::vector<ContainerPrototype::Entry> submodels;
    submodels.reserve (entry->size());
    for (const auto& element : *entry)
    {
        // A missing key, a non-object element or a non-numeric threshold is
        // reported by the JSON reader itself.
        const double maxValue = element.at ("max_value").get<double>();
        submodels.push_back ({ maxValue, make_prototype (parse_model_file (element.at ("model"))) });
    }

    auto prototype = std::make_shared<ContainerPrototype> (std::move (submodels), sampleRate);
    // Making one container now runs its checks (thresholds, rates) at load.
    (void) prototype->instantiate();
    return prototype;
}

std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate)
{
    return std::make_unique<ContainerConfig> (config, sampleRate);
}
} // namespace nam::container
