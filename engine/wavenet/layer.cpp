/*
 * Builds one residual layer and runs it on blocks of n frames. The input goes through the dilated
 * convolution and the condition through a pointwise mixin. Their sum z is activated (plain, gated
 * or blended) and then feeds the optional layer 1x1 for the residual and the optional head 1x1 for
 * the head output. Each step can be modulated by a FiLM that also reads the condition.
 * getNumWeights, setWeights and setMaxBufferSize visit the parts in one fixed order, so the
 * cursor's weights must follow that order.
 */
#include "layer.h"

#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
// Gated and blended modes need an a half and a b half, so the conv and mixin produce twice the
// bottleneck rows. For example, bottleneck 8 gives 16 rows.
int gateFactor (GatingMode mode)
{
    return mode == GatingMode::NONE ? 1 : 2;
}

// An inactive FiLM leaves its slot empty, and an empty slot counts, reads and sizes nothing.
std::optional<FiLM> makeFilm (const FiLMParams& params, int conditionSize, int width)
{
    if (! params.active)
        return std::nullopt;
    return FiLM (conditionSize, width, params.shift, params.groups);
}

// what names the failing activation in the error text.
std::shared_ptr<activations::Activation> makeLayerActivation (const activations::ActivationConfig& config, const char* what)
{
    auto activation = activations::make_activation (config);
    if (activation == nullptr)
        throw std::runtime_error (std::string ("WaveNet layer: unsupported ") + what);
    return activation;
}

// Absent parts count zero, so the total matches exactly what setWeights reads from the cursor.
template <typename Part>
std::size_t countOf (const std::optional<Part>& part)
{
    return part ? part->getNumWeights() : 0;
}

template <typename Part>
void setWeightsOf (std::optional<Part>& part, WeightCursor& cursor)
{
    if (part)
        part->setWeights (cursor);
}

template <typename Part>
void setMaxBufferSizeOf (std::optional<Part>& part, int maxFrames)
{
    if (part)
        part->setMaxBufferSize (maxFrames);
}
} // namespace

// The per-layer lists are read with at(), so a layerIndex past the end of any of them throws
// std::out_of_range.
LayerParams::LayerParams (const LayerArrayParams& array, std::size_t layerIndex)
    : condition_size (array.condition_size),
      channels (array.channels),
      bottleneck (array.bottleneck),
      kernel_size (array.kernel_sizes.at (layerIndex)),
      dilation (array.dilations.at (layerIndex)),
      activation_config (array.activation_configs.at (layerIndex)),
      gating_mode (array.gating_modes.at (layerIndex)),
      groups_input (array.groups_input),
      groups_input_mixin (array.groups_input_mixin),
      layer1x1 (array.layer1x1),
      head1x1 (array.head1x1),
      secondary_activation_config (array.secondary_activation_configs.at (layerIndex)),
      conv_pre_film (array.conv_pre_film),
      conv_post_film (array.conv_post_film),
      input_mixin_pre_film (array.input_mixin_pre_film),
      input_mixin_post_film (array.input_mixin_post_film),
      activation_pre_film (array.activation_pre_film),
      activation_post_film (array.activation_post_film),
      layer1x1_post_film (array.layer1x1_post_film),
      head1x1_post_film (array.head1x1_post_film)
{
}

//==============================================================================
Layer::Layer (const LayerParams& p)
    : conv (p.channels, gateFactor (p.gating_mode) * p.bottleneck, p.kernel_size, p.dilation, true, p.groups_input),
      inputMixin (p.condition_size, gateFactor (p.gating_mode) * p.bottleneck, false, p.groups_input_mixin),
      gatingMode (p.gating_mode),
      channels (p.channels),
      bottleneck (p.bottleneck),
      headIsZ (! p.head1x1.active && p.gating_mode == GatingMode::NONE)
{
    // The layer 1x1 maps the bottleneck rows back to channels rows for the residual sum.
    if (p.layer1x1.active)
    {
        layer1x1.emplace (p.bottleneck, p.channels, true, p.layer1x1.groups);
    }
    else
    {
        // Without the 1x1 the input passes straight through as the residual output.
        if (p.bottleneck != p.channels)
            throw std::invalid_argument ("When layer1x1.active is false, bottleneck (" + std::to_string (p.bottleneck)
                                         + ") must equal channels (" + std::to_string (p.channels) + ")");
        // Without the 1x1 there is nothing for that FiLM to modulate.
        if (p.layer1x1_post_film.active)
            throw std::invalid_argument ("layer1x1_post_film cannot be active when layer1x1 is not active");
    }

    if (p.head1x1.active)
        head1x1.emplace (p.bottleneck, p.head1x1.out_channels, true, p.head1x1.groups);
    else if (p.head1x1_post_film.active)
        throw std::invalid_argument ("Do not use post-head 1x1 FiLM if there is no head 1x1");

    // The gating or blending object shares this same primary activation object. In mode NONE the
    // activation is applied directly.
    activation = makeLayerActivation (p.activation_config, "activation");
    if (gatingMode == GatingMode::GATED)
        gating.emplace (activation, makeLayerActivation (p.secondary_activation_config, "secondary activation"), bottleneck);
    else if (gatingMode == GatingMode::BLENDED)
        blending.emplace (activation, makeLayerActivation (p.secondary_activation_config, "secondary activation"), bottleneck);

    // FiLMs before the activation see all of z. The post-activation FiLM sees only the bottleneck
    // rows the activation writes. The mixin pre-FiLM modulates the condition itself, so its width
    // is condition_size.
    const int zRows = gateFactor (gatingMode) * bottleneck;
    convPreFilm = makeFilm (p.conv_pre_film, p.condition_size, p.channels);
    convPostFilm = makeFilm (p.conv_post_film, p.condition_size, zRows);
    inputMixinPreFilm = makeFilm (p.input_mixin_pre_film, p.condition_size, p.condition_size);
    inputMixinPostFilm = makeFilm (p.input_mixin_post_film, p.condition_size, zRows);
    activationPreFilm = makeFilm (p.activation_pre_film, p.condition_size, zRows);
    activationPostFilm = makeFilm (p.activation_post_film, p.condition_size, bottleneck);
    // Guarded by the optional, although the constructor has already thrown for an active post-FiLM
    // without its 1x1.
    if (layer1x1)
        layer1x1PostFilm = makeFilm (p.layer1x1_post_film, p.condition_size, p.channels);
    if (head1x1)
        head1x1PostFilm = makeFilm (p.head1x1_post_film, p.condition_size, head1x1->getOutChannels());
}

std::size_t Layer::getNumWeights() const
{
    return conv.getNumWeights() + inputMixin.getNumWeights() + countOf (layer1x1) + countOf (head1x1)
           + countOf (convPreFilm) + countOf (convPostFilm) + countOf (inputMixinPreFilm) + countOf (inputMixinPostFilm)
           + countOf (activationPreFilm) + countOf (activationPostFilm) + countOf (layer1x1PostFilm)
           + countOf (head1x1PostFilm);
}

void Layer::setWeights (WeightCursor& cursor)
{
    conv.setWeights (cursor);
    inputMixin.setWeights (cursor);
    setWeightsOf (layer1x1, cursor);
    setWeightsOf (head1x1, cursor);
    setWeightsOf (convPreFilm, cursor);
    setWeightsOf (convPostFilm, cursor);
    setWeightsOf (inputMixinPreFilm, cursor);
    setWeightsOf (inputMixinPostFilm, cursor);
    setWeightsOf (activationPreFilm, cursor);
    setWeightsOf (activationPostFilm, cursor);
    setWeightsOf (layer1x1PostFilm, cursor);
    setWeightsOf (head1x1PostFilm, cursor);
}

void Layer::setMaxBufferSize (int maxFrames)
{
    conv.setMaxBufferSize (maxFrames);
    inputMixin.setMaxBufferSize (maxFrames);
    // z keeps both halves of the gate input; the activation output is its top rows.
    z.resize (gateFactor (gatingMode) * bottleneck, maxFrames);
    setMaxBufferSizeOf (layer1x1, maxFrames);
    output.resize (channels, maxFrames);
    // A separate headOutput buffer is needed only in gated or blended mode without a head 1x1.
    // Otherwise the head output is the head 1x1's output or z itself.
    if (head1x1)
        head1x1->setMaxBufferSize (maxFrames);
    else if (! headIsZ)
        headOutput.resize (bottleneck, maxFrames);
    setMaxBufferSizeOf (convPreFilm, maxFrames);
    setMaxBufferSizeOf (convPostFilm, maxFrames);
    setMaxBufferSizeOf (inputMixinPreFilm, maxFrames);
    setMaxBufferSizeOf (inputMixinPostFilm, maxFrames);
    setMaxBufferSizeOf (activationPreFilm, maxFrames);
    setMaxBufferSizeOf (activationPostFilm, maxFrames);
    setMaxBufferSizeOf (layer1x1PostFilm, maxFrames);
    setMaxBufferSizeOf (head1x1PostFilm, maxFrames);
}

// Returns the head 1x1 output if there is one, then z in ungated mode with no head 1x1, else the
// copied buffer.
const Eigen::MatrixXf& Layer::getHeadOutput() const
{
    if (head1x1)
        return head1x1->getOutput();
    return headIsZ ? z : headOutput;
}

// n must not exceed the maxFrames passed to setMaxBufferSize, because z, output and headOutput
// have that many columns.
void Layer::process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n)
{
    // Dilated convolution of the (optionally modulated) input.
    if (convPreFilm)
    {
        convPreFilm->process (input, condition, n);
        conv.process (convPreFilm->getOutput(), n);
    }
    else
    {
        conv.process (input, n);
    }
    if (convPostFilm)
        convPostFilm->processInPlace (conv.getOutput(), condition, n);

    // Mixin of the (optionally modulated) condition.
    if (inputMixinPreFilm)
    {
        // The condition is both the signal being modulated and the FiLM's conditioning input.
        inputMixinPreFilm->process (condition, condition, n);
        inputMixin.process (inputMixinPreFilm->getOutput(), n);
    }
    else
    {
        inputMixin.process (condition, n);
    }
    if (inputMixinPostFilm)
        inputMixinPostFilm->processInPlace (inputMixin.getOutput(), condition, n);

    // From here the layer works on z alone; the conv and mixin outputs are no longer read.
    z.leftCols (n) = conv.getOutput().leftCols (n) + inputMixin.getOutput().leftCols (n);
    if (activationPreFilm)
        activationPreFilm->processInPlace (z, condition, n);

    // Activation; its output is z (mode none) or z's first bottleneck rows.
    switch (gatingMode)
    {
        // In mode NONE z has exactly bottleneck rows, so this activates the whole activation
        // output.
        case GatingMode::NONE:
            // The first n columns of a column-major matrix are one contiguous run.
            activation->apply (z.data(), static_cast<long> (z.rows()) * n);
            break;
        case GatingMode::GATED:
            // Reads all 2 x bottleneck rows of z and writes A into its top bottleneck rows, so
            // input and output share z's storage.
            gating->apply (z.leftCols (n), activationOutput (n));
            break;
        case GatingMode::BLENDED:
            blending->apply (z.leftCols (n), activationOutput (n));
            break;
    }
    if (activationPostFilm)
        activationPostFilm->processInPlace (activationOutput (n), condition, n);

    // The post-1x1 FiLM is applied in every gating mode: a configured block
    // whose weights were read must not be silently ignored.
    if (layer1x1)
    {
        // Reads only the activated bottleneck rows, not the b half of z.
        layer1x1->process (activationOutput (n), n);
        if (layer1x1PostFilm)
            layer1x1PostFilm->processInPlace (layer1x1->getOutput(), condition, n);
    }

    if (head1x1)
    {
        // The head 1x1 reads the same activated rows as the layer 1x1. Neither of them changes z.
        head1x1->process (activationOutput (n), n);
        if (head1x1PostFilm)
            head1x1PostFilm->processInPlace (head1x1->getOutput(), condition, n);
    }
    else if (! headIsZ)
    {
        // z's top rows are not a matrix of their own, so they are copied into a bottleneck-row
        // matrix for getHeadOutput to return.
        headOutput.leftCols (n) = z.topRows (bottleneck).leftCols (n);
    }

    // Residual: without the 1x1 the layer passes its input on and feeds only the head.
    if (layer1x1)
        output.leftCols (n) = input.leftCols (n) + layer1x1->getOutput().leftCols (n);
    else
        output.leftCols (n) = input.leftCols (n);
}
} // namespace nam::wavenet
