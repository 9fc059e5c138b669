#include "container_config.h"

#include "../model_loading.h"
#include "container_model.h"

#include <stdexcept>

namespace nam::container
{
ContainerConfig::ContainerConfig (nlohmann::json configObject, double rate)
    : config (std::move (configObject)),
      sample_rate (rate)
{
}

std::unique_ptr<DSP> ContainerConfig::create (std::vector<float>, double sampleRate)
{
    const auto entry = config.find ("submodels");
    if (entry == config.end() || ! entry->is_array() || entry->empty())
        throw std::runtime_error ("SlimmableContainer: 'submodels' must be a non-empty array");

    std::vector<Submodel> submodels;
    submodels.reserve (entry->size());
    for (const auto& element : *entry)
    {
        // A missing key, a non-object element or a non-numeric threshold is
        // reported by the JSON reader itself.
        const double maxValue = element.at ("max_value").get<double>();
        auto model = load_model (element.at ("model"));
        submodels.push_back ({ maxValue, std::move (model) });
    }

    return std::make_unique<ContainerModel> (std::move (submodels), sampleRate);
}

std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate)
{
    return std::make_unique<ContainerConfig> (config, sampleRate);
}
} // namespace nam::container
