#pragma once

#include "conv.h"
#include "film.h"
#include "gating.h"
#include "params.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace nam::wavenet
{
// The parameters of one layer, taken from its array's parameters.
struct LayerParams
{
    int condition_size = 0;
    int channels = 0;
    int bottleneck = 0;
    int kernel_size = 1;
    int dilation = 1;
    activations::ActivationConfig activation_config;
    GatingMode gating_mode = GatingMode::NONE;
    int groups_input = 1;
    int groups_input_mixin = 1;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    activations::ActivationConfig secondary_activation_config;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;

    LayerParams() = default;
    // Layer layerIndex of the array (its kernel size, dilation, activation,
    // gating mode and secondary activation; everything else is shared).
    LayerParams (const LayerArrayParams& array, std::size_t layerIndex);
};

// One residual layer: dilated convolution plus condition mixin, activation
// (plain, gated or blended), an optional 1x1 back to the residual width and an
// optional 1x1 into the head, with up to eight FiLM modulations.
class Layer
{
public:
    explicit Layer (const LayerParams& params);

    std::size_t getNumWeights() const;
    void setWeights (WeightCursor& cursor);
    void setMaxBufferSize (int maxFrames);

    void process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n);

    // Residual output (channels rows).
    const Eigen::MatrixXf& getOutput() const { return output; }
    // What the layer adds to its array's head accumulator (head width rows).
    const Eigen::MatrixXf& getHeadOutput() const;

    int getKernelSize() const { return conv.getKernelSize(); }
    int getDilation() const { return conv.getDilation(); }
    bool headOutputIsZ() const { return headIsZ; }
    const DilatedConv& getConv() const { return conv; }

private:
    // Activation output: z itself in mode none, else its first bottleneck rows.
    Eigen::Block<Eigen::MatrixXf> activationOutput (int n) { return z.block (0, 0, bottleneck, n); }

    DilatedConv conv;
    PointwiseConv inputMixin;
    std::optional<PointwiseConv> layer1x1;
    std::optional<PointwiseConv> head1x1;
    Eigen::MatrixXf z;
    Eigen::MatrixXf output;
    Eigen::MatrixXf headOutput;
    std::shared_ptr<activations::Activation> activation;
    GatingMode gatingMode;
    int channels;
    int bottleneck;
    bool headIsZ;
    std::optional<GatingActivation> gating;
    std::optional<BlendingActivation> blending;
    std::optional<FiLM> convPreFilm;
    std::optional<FiLM> convPostFilm;
    std::optional<FiLM> inputMixinPreFilm;
    std::optional<FiLM> inputMixinPostFilm;
    std::optional<FiLM> activationPreFilm;
    std::optional<FiLM> activationPostFilm;
    std::optional<FiLM> layer1x1PostFilm;
    std::optional<FiLM> head1x1PostFilm;
};
} // namespace nam::wavenet
