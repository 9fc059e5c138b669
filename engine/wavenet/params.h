/*
 * Plain records for a parsed WaveNet: one LayerArrayParams per layer array, an optional HeadParams
 * for the post-stack head, and a WaveNetConfig whose create() passes them, the weights and an
 * optional condition model to the WaveNet constructor. The checks that span several arrays run
 * when the model is built.
 */
#pragma once

#include "../activations.h"
#include "../model_config.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nam::wavenet
{
enum class GatingMode
{
    NONE = 0,
    GATED = 1,
    BLENDED = 2
};

// Every FiLM block defaults to inactive, without shift, in one group.
struct FiLMParams
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

struct Layer1x1Params
{
    // The layer 1x1 defaults to active, while the head 1x1 defaults to inactive.
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 0;
    int groups = 1;
};

// One layer array of a WaveNet as read from its configuration.
struct LayerArrayParams
{
    // Must equal the WaveNet's in_channels for the first array and the preceding array's channels
    // for later ones; the WaveNet constructor throws otherwise.
    int input_size = 0;
    // Must equal the condition model's output count, or in_channels when there is no condition
    // model.
    int condition_size = 0;
    // The next array's channels must equal this; without a head, the last array's value is the
    // model's output count.
    int head_size = 0;
    int head_kernel_size = 1;
    int channels = 0;
    int bottleneck = 0;
    // Paired index by index with dilations when checking how far a layer looks back.
    std::vector<int> kernel_sizes;
    std::vector<int> dilations;
    std::vector<activations::ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias = false;
    int groups_input = 1;
    int groups_input_mixin = 1;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    std::vector<activations::ActivationConfig> secondary_activation_configs;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;

    LayerArrayParams() = default;

    // Checks, in this order, that the per-layer lists agree with the dilations
    // (std::invalid_argument "LayerArrayParams: ...").
    LayerArrayParams (int inputSize, int conditionSize, int headSize, int headKernelSize, int channelCount,
                      int bottleneckSize, std::vector<int> kernelSizes, std::vector<int> dilationList,
                      std::vector<activations::ActivationConfig> activationConfigs,
                      std::vector<GatingMode> gatingModes, bool headBias, int groupsInput, int groupsInputMixin,
                      Layer1x1Params layer1x1Params, Head1x1Params head1x1Params,
                      std::vector<activations::ActivationConfig> secondaryActivationConfigs,
                      FiLMParams convPreFilm, FiLMParams convPostFilm, FiLMParams inputMixinPreFilm,
                      FiLMParams inputMixinPostFilm, FiLMParams activationPreFilm, FiLMParams activationPostFilm,
                      FiLMParams layer1x1PostFilm, FiLMParams head1x1PostFilm);
};

// The post-stack head.
struct HeadParams
{
    // Must equal the last layer array's head_size.
    int in_channels = 0;
    int channels = 0;
    int out_channels = 0;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation_config;
};

// A parsed plain WaveNet; create() builds the model and takes the condition
// model and head configuration out of the record.
struct WaveNetConfig : public ModelConfig
{
    int in_channels = 1;
    std::vector<LayerArrayParams> layer_array_params;
    // Replaced by the last weight when the model is built.
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head_config;
    std::unique_ptr<DSP> condition_dsp;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;
};
} // namespace nam::wavenet
