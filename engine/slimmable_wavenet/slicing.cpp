/*
 * Cuts a full slimmable WaveNet down to narrower layer arrays. slice_layer_array_params copies the
 * parameters and shrinks the channels, the bottleneck and the chained input and head sizes.
 * slice_weights then walks the full weight vector once, in stored order, through a WeightSlicer
 * that keeps only the leading rows, columns and bias entries of each block. The walk has to follow
 * the stored order exactly: the slicer only reads forward, so a block visited out of turn would
 * read another block's values, and finish throws when the total read differs from the vector's
 * size.
 */
#include "slicing.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::slimmable_wavenet
{
namespace
{
using wavenet::FiLMParams;
using wavenet::GatingMode;
using wavenet::LayerArrayParams;

// NONE gives one row per bottleneck channel; every other mode gives two, and the result becomes m
// in slice_weights, scaling the rows of the convolution, the mixin and several FiLM blocks.
int gateFactor (GatingMode mode)
{
    return mode == GatingMode::NONE ? 1 : 2;
}

// With shift, a FiLM block has two output rows per channel; without it, one.
int filmFactor (const FiLMParams& film)
{
    return film.shift ? 2 : 1;
}

int slicedBottleneck (const LayerArrayParams& full, int width)
{
    // Without the layer 1x1, the bottleneck follows the width directly.
    if (! full.layer1x1.active)
        return width;
    // Proportional shrink with integer division, floored at 1. For channels 16, bottleneck 8 and
    // width 5 the result is 5*8/16 = 2; width 1 gives 8/16 = 0, which is raised to 1.
    return std::max (1, width * full.bottleneck / full.channels);
}

void checkSliceable (const LayerArrayParams& p)
{
    // Refuses the shapes whose stored layout the slicer cannot walk: a head rechannel with more
    // than one tap, and grouped blocks that get cut.
    if (p.head_kernel_size != 1)
        throw std::runtime_error ("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 "
                                  "is not implemented)");
    if (p.groups_input != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input > 1 not supported");
    if (p.groups_input_mixin != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input_mixin > 1 not supported");
    if (p.layer1x1.active && p.layer1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: layer1x1 groups > 1 not supported");
    if (p.head1x1.active && p.head1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: head1x1 groups > 1 not supported");

    // Grouped weights are stored group by group, so cutting leading rows and
    // columns out of them would mix the groups up. The two blocks that are
    // copied whole (input_mixin_pre_film, head1x1_post_film) may keep groups.
    const FiLMParams* sliced[] = { &p.conv_pre_film,       &p.conv_post_film,        &p.input_mixin_post_film,
                                   &p.activation_pre_film, &p.activation_post_film, &p.layer1x1_post_film };
    for (const auto* film : sliced)
        if (film->active && film->groups != 1)
            throw std::runtime_error ("SlimmableWavenet: FiLM groups > 1 not supported");
}

// Reads the full weight vector in order and writes the kept values.
class WeightSlicer
{
public:
    explicit WeightSlicer (const std::vector<float>& fullWeights) : source (fullWeights)
    {
        // Reserved to the full size, which is the most the result can hold.
        result.reserve (source.size());
    }

    // A rows x columns matrix stored row by row with `taps` values per entry
    // (taps innermost); the leading keptRows x keptColumns entries survive.
    void matrix (int rows, int columns, int taps, int keptRows, int keptColumns)
    {
        // The size is checked before the loop, so a short vector throws before anything is read
        // past its end. The product is taken in size_t so that large shapes do not overflow int.
        require (static_cast<std::size_t> (rows) * static_cast<std::size_t> (columns) * static_cast<std::size_t> (taps));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (int k = 0; k < taps; ++k)
                {
                    const float value = source[position++];
                    // Every value is read, so position moves past the whole block. For example,
                    // rows 4, columns 3, taps 2 with 2x2 kept reads 24 values and keeps 8.
                    if (r < keptRows && c < keptColumns)
                        result.push_back (value);
                }
    }

    void bias (int rows, int keptRows)
    {
        require (static_cast<std::size_t> (rows));
        for (int r = 0; r < rows; ++r)
        {
            const float value = source[position++];
            if (r < keptRows)
                result.push_back (value);
        }
    }

    void copy (std::size_t count)
    {
        // Bounds are checked before the insert, since forming iterators past end() would be
        // undefined.
        require (count);
        result.insert (result.end(), source.begin() + static_cast<std::ptrdiff_t> (position),
                       source.begin() + static_cast<std::ptrdiff_t> (position + count));
        position += count;
    }

    // A FiLM conditioning convolution (condition rows in, factor x width rows out, with bias).
    void film (const FiLMParams& params, int conditionSize, int width, int keptWidth)
    {
        if (! params.active)
            return;
        const int factor = filmFactor (params);
        // All condition columns are kept and only the output rows shrink. With shift, width 8 cut
        // to 4 reads 16 rows and keeps 8, along with their 8 biases.
        matrix (factor * width, conditionSize, 1, factor * keptWidth, conditionSize);
        bias (factor * width, factor * keptWidth);
    }

    // A FiLM block whose width does not change: its weights pass unchanged,
    // however they are grouped.
    void filmUnchanged (const FiLMParams& params, int conditionSize, int width)
    {
        if (! params.active)
            return;
        const auto rows = static_cast<std::size_t> (filmFactor (params) * width);
        // A groups value of 0 or less counts as 1, which keeps the division below from dividing by
        // zero.
        const auto groups = static_cast<std::size_t> (std::max (params.groups, 1));
        // Grouped weights hold rows x conditionSize / groups values, plus one bias per row. For
        // example, rows 8, conditionSize 4 and groups 2 gives 8*4/2 + 8 = 24.
        copy (rows * static_cast<std::size_t> (conditionSize) / groups + rows);
    }

    std::vector<float> finish()
    {
        // Weights left over mean the layout and the vector disagree, so trailing values are an
        // error rather than ignored.
        if (position != source.size())
            throw std::runtime_error ("SlimmableWavenet: weight vector does not match the full model (" + std::to_string (source.size())
                                      + " weights, layout reads " + std::to_string (position) + ")");
        return std::move (result);
    }

private:
    void require (std::size_t count) const
    {
        // Written as a subtraction from size so the test cannot overflow. Position never exceeds
        // size, because every read is preceded by this check.
        if (count > source.size() - position)
            throw std::runtime_error ("SlimmableWavenet: weight vector does not match the full model (" + std::to_string (source.size())
                                      + " weights, layout reads more)");
    }

    const std::vector<float>& source;
    std::size_t position = 0;
    std::vector<float> result;
};

void checkWidths (const std::vector<LayerArrayParams>& full, const std::vector<int>& widths)
{
    if (widths.size() != full.size())
        throw std::runtime_error ("SlimmableWavenet: one width per layer array is required");
    // Each width must lie in 1..channels of its array.
    for (std::size_t i = 0; i < full.size(); ++i)
        if (widths[i] < 1 || widths[i] > full[i].channels)
            throw std::runtime_error ("SlimmableWavenet: width " + std::to_string (widths[i]) + " of layer array " + std::to_string (i)
                                      + " must lie between 1 and " + std::to_string (full[i].channels));
}
} // namespace

std::vector<LayerArrayParams> slice_layer_array_params (const std::vector<LayerArrayParams>& full, const std::vector<int>& widths)
{
    checkWidths (full, widths);

    // Starts from a copy, so every field not touched below keeps the full model's value.
    std::vector<LayerArrayParams> sliced = full;
    for (std::size_t i = 0; i < full.size(); ++i)
    {
        auto& p = sliced[i];
        p.channels = widths[i];
        p.bottleneck = slicedBottleneck (full[i], widths[i]);
        // Only the sizes between arrays follow the widths; the first array's input_size and the
        // last array's head_size stay as in full.
        if (i > 0)
            p.input_size = widths[i - 1];
        if (i + 1 < full.size())
            p.head_size = widths[i + 1];
    }
    return sliced;
}

std::vector<float> slice_weights (const std::vector<LayerArrayParams>& full, const std::vector<int>& widths,
                                  const std::vector<float>& weights)
{
    checkWidths (full, widths);
    const auto sliced = slice_layer_array_params (full, widths);

    WeightSlicer slicer (weights);
    for (std::size_t i = 0; i < full.size(); ++i)
    {
        const auto& p = full[i];
        const auto& s = sliced[i];
        // Checked as each array is reached, so a refused later array throws after earlier arrays
        // have been walked; the partial result is then discarded.
        checkSliceable (p);

        const int C = p.channels, c = s.channels;
        const int B = p.bottleneck, b = s.bottleneck;
        const int S = p.condition_size;
        const int O = p.head1x1.out_channels;

        // For example, with C 16 cut to 8 and input_size 1 kept, this reads 16 values and keeps 8.
        slicer.matrix (C, p.input_size, 1, c, s.input_size); // rechannel, no bias

        for (std::size_t j = 0; j < p.dilations.size(); ++j)
        {
            const int m = gateFactor (p.gating_modes[j]);

            // Kernel taps are kept whole; only the output rows (m*B to m*b) and the input channels
            // (C to c) shrink.
            slicer.matrix (m * B, C, p.kernel_sizes[j], m * b, c); // dilated conv
            slicer.bias (m * B, m * b);
            // The condition is never cut, so all S columns stay.
            slicer.matrix (m * B, S, 1, m * b, S); // input mixin, no bias
            if (p.layer1x1.active)
            {
                slicer.matrix (C, B, 1, c, b);
                slicer.bias (C, c);
            }
            if (p.head1x1.active)
            {
                // The head 1x1 keeps all O outputs; only its bottleneck inputs are cut.
                slicer.matrix (O, B, 1, O, b);
                slicer.bias (O, O);
            }

            slicer.film (p.conv_pre_film, S, C, c);
            slicer.film (p.conv_post_film, S, m * B, m * b);
            // This block works on the S-wide condition, which never shrinks, so its weights pass
            // whole.
            slicer.filmUnchanged (p.input_mixin_pre_film, S, S);
            slicer.film (p.input_mixin_post_film, S, m * B, m * b);
            slicer.film (p.activation_pre_film, S, m * B, m * b);
            // Sized B rather than m*B, unlike the FiLM blocks before it.
            slicer.film (p.activation_post_film, S, B, b);
            if (p.layer1x1.active)
                slicer.film (p.layer1x1_post_film, S, C, c);
            if (p.head1x1.active)
                slicer.filmUnchanged (p.head1x1_post_film, S, O);
        }

        // Head rechannel: one tap (checked above).
        const int headInput = p.head1x1.active ? O : B;
        // Without the head 1x1, the head rechannel reads the bottleneck directly, so its input is
        // cut to b; with it, all O inputs stay.
        const int slicedHeadInput = p.head1x1.active ? O : b;
        slicer.matrix (p.head_size, headInput, 1, s.head_size, slicedHeadInput);
        if (p.head_bias)
            slicer.bias (p.head_size, s.head_size);
    }

    // A single head_scale value closes the vector after all the arrays.
    slicer.copy (1); // head_scale
    return slicer.finish();
}
} // namespace nam::slimmable_wavenet
