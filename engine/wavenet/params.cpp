/*
 * Builds a LayerArrayParams from its arguments and checks that the per-layer lists line up with
 * the dilations. kernel_sizes, activation_configs, gating_modes and secondary_activation_configs
 * must each have one entry per dilation. The first failed check throws std::invalid_argument, and
 * a size mismatch names both sizes. The vectors are moved in, so the checks run on the members
 * rather than the arguments.
 */
#include "params.h"

namespace nam::wavenet
{
namespace
{
// For example, 3 dilations and 2 kernel sizes give "LayerArrayParams: dilations size (3) must
// match kernel_sizes size (2)".
std::string sizeMismatch (size_t dilations, const char* what, size_t size)
{
    return "LayerArrayParams: dilations size (" + std::to_string (dilations) + ") must match " + what + " size ("
           + std::to_string (size) + ")";
}
} // namespace

LayerArrayParams::LayerArrayParams (int inputSize, int conditionSize, int headSize, int headKernelSize, int channelCount,
                                    int bottleneckSize, std::vector<int> kernelSizes, std::vector<int> dilationList,
                                    std::vector<activations::ActivationConfig> activationConfigs,
                                    std::vector<GatingMode> gatingModes, bool headBias, int groupsInput,
                                    int groupsInputMixin, Layer1x1Params layer1x1Params, Head1x1Params head1x1Params,
                                    std::vector<activations::ActivationConfig> secondaryActivationConfigs,
                                    FiLMParams convPreFilm, FiLMParams convPostFilm, FiLMParams inputMixinPreFilm,
                                    FiLMParams inputMixinPostFilm, FiLMParams activationPreFilm,
                                    FiLMParams activationPostFilm, FiLMParams layer1x1PostFilm,
                                    FiLMParams head1x1PostFilm)
    : input_size (inputSize),
      condition_size (conditionSize),
      head_size (headSize),
      head_kernel_size (headKernelSize),
      channels (channelCount),
      bottleneck (bottleneckSize),
      kernel_sizes (std::move (kernelSizes)),
      dilations (std::move (dilationList)),
      activation_configs (std::move (activationConfigs)),
      gating_modes (std::move (gatingModes)),
      head_bias (headBias),
      groups_input (groupsInput),
      groups_input_mixin (groupsInputMixin),
      layer1x1 (layer1x1Params),
      head1x1 (head1x1Params),
      secondary_activation_configs (std::move (secondaryActivationConfigs)),
      conv_pre_film (convPreFilm),
      conv_post_film (convPostFilm),
      input_mixin_pre_film (inputMixinPreFilm),
      input_mixin_post_film (inputMixinPostFilm),
      activation_pre_film (activationPreFilm),
      activation_post_film (activationPostFilm),
      layer1x1_post_film (layer1x1PostFilm),
      head1x1_post_film (head1x1PostFilm)
{
    // The head rechannel is a convolution of this kernel size, so it needs at least one tap.
    if (head_kernel_size < 1)
        throw std::invalid_argument ("LayerArrayParams: head_kernel_size must be >= 1");
    // Also rules out empty dilations: an empty dilations list against a non-empty kernel_sizes
    // fails the size check below.
    if (kernel_sizes.empty())
        throw std::invalid_argument ("LayerArrayParams: kernel_sizes must not be empty");

    // Every per-layer list is compared with this one count, so all of them end up the same length.
    const auto d = dilations.size();
    if (kernel_sizes.size() != d)
        throw std::invalid_argument (sizeMismatch (d, "kernel_sizes", kernel_sizes.size()));
    if (activation_configs.size() != d)
        throw std::invalid_argument (sizeMismatch (d, "activation_configs", activation_configs.size()));
    if (gating_modes.size() != d)
        throw std::invalid_argument (sizeMismatch (d, "gating_modes", gating_modes.size()));
    if (secondary_activation_configs.size() != d)
        throw std::invalid_argument (sizeMismatch (d, "secondary_activation_configs", secondary_activation_configs.size()));
}
} // namespace nam::wavenet
