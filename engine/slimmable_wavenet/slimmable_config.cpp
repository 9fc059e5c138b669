/*
 * Recognises WaveNet configurations whose layer arrays ask for channel slimming, and builds a
 * SlimmableWavenet from them. Parsing only stores the configuration and rate. create() unwraps an
 * optional "model" member, lets the plain WaveNet parser check everything, then reads one
 * allowed-width list per layer array and passes the condition model's JSON on unbuilt.
 */
#include "slimmable_config.h"

#include "../wavenet/config_parser.h"
#include "slimmable_wavenet.h"

#include <stdexcept>
#include <string>

namespace nam::wavenet
{
bool is_slimmable_config (const nlohmann::json& config)
{
    // A missing or non-array "layers" answers false rather than raising an error.
    const auto layers = config.find ("layers");
    if (layers == config.end() || ! layers->is_array())
        return false;

    for (const auto& layer : *layers)
    {
        if (! layer.is_object())
            continue;
        const auto slimmable = layer.find ("slimmable");
        // Non-object layers and layers without a "slimmable" object are skipped, so one slimmable
        // array anywhere is enough.
        if (slimmable == layer.end() || ! slimmable->is_object())
            continue;

        const auto method = slimmable->value ("method", std::string());
        if (method == slimmable_wavenet::slice_channels_uniform)
            return true;
        // An empty or absent method is skipped here, while allowedChannelsOf throws for it. The
        // first recognised method returns before later arrays are looked at.
        if (! method.empty())
            throw std::runtime_error ("SlimmableWavenet: unsupported slimmable method '" + method + "'");
    }
    return false;
}
} // namespace nam::wavenet

namespace nam::slimmable_wavenet
{
namespace
{
// The configuration may wrap the WaveNet configuration in a "model" member.
const nlohmann::json& waveNetConfigOf (const nlohmann::json& config)
{
    const auto model = config.find ("model");
    return model != config.end() ? *model : config;
}

// The allowed widths of one layer array. Without an "allowed_channels" list, every width is
// allowed: channels 3 gives {1, 2, 3}, and channels 0 gives an empty list. Order and range are
// checked by SlimmableWavenet, not here.
std::vector<int> allowedChannelsOf (const nlohmann::json& layer, int channels)
{
    const auto slimmable = layer.find ("slimmable");
    if (slimmable == layer.end() || ! slimmable->is_object())
        return {};

    const auto method = slimmable->value ("method", std::string());
    if (method != slice_channels_uniform)
        throw std::runtime_error ("SlimmableWavenet: unsupported slimmable method '" + method + "'");

    const auto kwargs = slimmable->find ("kwargs");
    if (kwargs != slimmable->end() && kwargs->is_object())
    {
        const auto allowed = kwargs->find ("allowed_channels");
        if (allowed != kwargs->end())
            return allowed->get<std::vector<int>>();
    }

    std::vector<int> every;
    for (int width = 1; width <= channels; ++width)
        every.push_back (width);
    return every;
}
} // namespace

SlimmableWavenetConfig::SlimmableWavenetConfig (nlohmann::json configObject, double rate)
    : config (std::move (configObject)),
      expected_sample_rate (rate)
{
}

std::vector<std::vector<int>> read_allowed_channels (const nlohmann::json& waveNetConfig)
{
    const auto& layers = waveNetConfig.at ("layers");
    // A non-array "layers" is made to raise the JSON reader's type error instead of being
    // iterated.
    if (! layers.is_array())
        (void) layers.get<std::vector<nlohmann::json>>(); // the JSON reader's type error

    std::vector<std::vector<int>> lists;
    for (const auto& layer : layers)
        lists.push_back (allowedChannelsOf (layer, layer.at ("channels").get<int>()));
    return lists;
}

std::unique_ptr<DSP> SlimmableWavenetConfig::create (std::vector<float> weights, double sampleRate)
{
    const auto& waveNetConfig = waveNetConfigOf (config);
    // Parses and checks everything a plain WaveNet checks, the condition model included.
    auto parsed = wavenet::parse_wavenet_config (waveNetConfig, sampleRate);
    // Read after the full parse, so malformed arrays fail with the plain WaveNet's errors first.
    auto lists = read_allowed_channels (waveNetConfig);

    nlohmann::json conditionConfig;
    const auto condition = waveNetConfig.find ("condition_dsp");
    // An absent or null "condition_dsp" leaves conditionConfig null, which SlimmableWavenet reads
    // as no condition model.
    if (condition != waveNetConfig.end() && ! condition->is_null())
        conditionConfig = *condition;

    // The sampleRate given to create is used, not expected_sample_rate.
    return std::make_unique<SlimmableWavenet> (std::move (parsed->layer_array_params), std::move (lists), parsed->in_channels,
                                               parsed->head_scale, parsed->with_head, std::move (conditionConfig), std::move (weights),
                                               sampleRate);
}

std::unique_ptr<ModelConfig> parse_slimmable_config (const nlohmann::json& config, double sampleRate)
{
    return std::make_unique<SlimmableWavenetConfig> (config, sampleRate);
}
} // namespace nam::slimmable_wavenet
