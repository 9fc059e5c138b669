/*
 * Applies feature-wise modulation. A biased one-by-one convolution maps the condition to width
 * rows of scale, plus width rows of offset when shift is on, and each signal value becomes scale x
 * value (+ offset). setMaxBufferSize must run before either form of process, because it sizes both
 * the convolution's output and this output. The FiLM's weights are exactly those of its
 * conditioning convolution.
 */
#include "film.h"

namespace nam::wavenet
{
FiLM::FiLM (int conditionSize, int modulatedWidth, bool withShift, int groups)
    : conditioning (conditionSize, (withShift ? 2 : 1) * modulatedWidth, true, groups),
      shift (withShift),
      width (modulatedWidth)
{
}

void FiLM::setMaxBufferSize (int maxFrames)
{
    conditioning.setMaxBufferSize (maxFrames);
    output.resize (width, maxFrames);
}

void FiLM::process (const Eigen::Ref<const Eigen::MatrixXf>& input, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n)
{
    modulate (input, output, condition, n);
}

void FiLM::processInPlace (Eigen::Ref<Eigen::MatrixXf> signal, const Eigen::Ref<const Eigen::MatrixXf>& condition, int n)
{
    modulate (signal, signal, condition, n);
}

void FiLM::modulate (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> target,
                     const Eigen::Ref<const Eigen::MatrixXf>& condition, int n)
{
    conditioning.process (condition, n);
    const Eigen::MatrixXf& s = conditioning.getOutput();

    // Element by element; each target value depends only on the input value at
    // the same place, so target may be the input itself.
    for (int t = 0; t < n; ++t)
    {
        const float* scale = s.col (t).data();
        const float* x = input.col (t).data();
        float* y = target.col (t).data();
        if (shift)
        {
            // Rows [0, width) of the conditioning output are scales and rows [width, 2 x width)
            // are offsets; with width 4, the offset for row 0 is row 4.
            const float* offset = scale + width;
            for (int c = 0; c < width; ++c)
                y[c] = scale[c] * x[c] + offset[c];
        }
        else
        {
            for (int c = 0; c < width; ++c)
                y[c] = scale[c] * x[c];
        }
    }
}
} // namespace nam::wavenet
