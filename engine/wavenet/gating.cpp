/*
 * Combines two activations over an input that holds twice as many rows as channels: rows [0,
 * channels) are the signal and rows [channels, 2 x channels) the gate. Both forms work in chunks
 * of at most gatingScratchFrames columns. Each chunk is copied into scratch matrices sized once at
 * construction, the activations run in place there, and the chunk's result goes into output, so
 * input is never modified and apply allocates nothing per call. Gating multiplies the activated
 * signal by the activated gate. Blending mixes the raw signal with the activated signal, weighted
 * by the activated gate. Output needs channels rows and as many columns as input.
 */
#include "gating.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace nam::wavenet
{
namespace
{
// Copies rows [firstRow, firstRow + rows) of frames [t0, t0 + frames) into the
// leading columns of scratch.
void copyRows (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Index firstRow, Eigen::Index rows, Eigen::Index t0,
               Eigen::Index frames, Eigen::MatrixXf& scratch)
{
    scratch.leftCols (frames) = input.block (firstRow, t0, rows, frames);
}

// The activations' block form is the per-row one (a PReLU uses slope r for row
// r), which is what columns of channel values need.
void applyToColumns (const activations::Activation& activation, Eigen::MatrixXf& scratch, Eigen::Index frames)
{
    activation.apply (scratch.block (0, 0, scratch.rows(), frames));
}
} // namespace

GatingActivation::GatingActivation (std::shared_ptr<activations::Activation> primaryActivation,
                                    std::shared_ptr<activations::Activation> secondaryActivation, int channelCount)
    : primary (std::move (primaryActivation)), secondary (std::move (secondaryActivation)), channels (channelCount)
{
    // Zero or negative counts are rejected here, whereas BlendingActivation accepts them and does
    // nothing.
    if (channels <= 0)
        throw std::invalid_argument ("GatingActivation: number of input channels must be positive");
    inputColumns.setZero (channels, gatingScratchFrames);
    gateColumns.setZero (channels, gatingScratchFrames);
}

void GatingActivation::apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output)
{
    const Eigen::Index frames = input.cols();
    for (Eigen::Index t0 = 0; t0 < frames; t0 += gatingScratchFrames)
    {
        // The last chunk may be shorter: with a scratch width of 32 and 70 frames, the chunks hold
        // 32, 32 and 6 frames.
        const Eigen::Index count = std::min<Eigen::Index> (gatingScratchFrames, frames - t0);
        copyRows (input, 0, channels, t0, count, inputColumns);
        copyRows (input, channels, channels, t0, count, gateColumns);
        applyToColumns (*primary, inputColumns, count);
        applyToColumns (*secondary, gateColumns, count);
        output.middleCols (t0, count) = inputColumns.leftCols (count).cwiseProduct (gateColumns.leftCols (count));
    }
}

BlendingActivation::BlendingActivation (std::shared_ptr<activations::Activation> primaryActivation,
                                        std::shared_ptr<activations::Activation> secondaryActivation, int channelCount)
    : primary (std::move (primaryActivation)), secondary (std::move (secondaryActivation)), channels (channelCount)
{
    // A non-positive count becomes zero-row scratch, so construction succeeds and apply returns
    // early.
    const int rows = channels > 0 ? channels : 0;
    inputColumns.setZero (rows, gatingScratchFrames);
    activatedColumns.setZero (rows, gatingScratchFrames);
    gateColumns.setZero (rows, gatingScratchFrames);
}

void BlendingActivation::apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output)
{
    if (channels <= 0)
        return;
    const Eigen::Index frames = input.cols();
    for (Eigen::Index t0 = 0; t0 < frames; t0 += gatingScratchFrames)
    {
        const Eigen::Index count = std::min<Eigen::Index> (gatingScratchFrames, frames - t0);
        copyRows (input, 0, channels, t0, count, inputColumns);
        // The signal is copied twice: one copy keeps the raw values for the blend, the other is
        // activated in place.
        copyRows (input, 0, channels, t0, count, activatedColumns);
        copyRows (input, channels, channels, t0, count, gateColumns);
        applyToColumns (*primary, activatedColumns, count);
        applyToColumns (*secondary, gateColumns, count);

        const auto a = inputColumns.leftCols (count).array();
        const auto p = activatedColumns.leftCols (count).array();
        const auto g = gateColumns.leftCols (count).array();
        // Per element, g = 0 passes the raw input, g = 1 the activated one, and g = 0.25 gives
        // 0.75 a + 0.25 p.
        output.middleCols (t0, count) = ((1.0f - g) * a + g * p).matrix();
    }
}
} // namespace nam::wavenet
