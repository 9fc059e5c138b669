#pragma once

#include "../activations.h"

#include <Eigen/Dense>

#include <memory>

namespace nam::wavenet
{
// Frames the gating objects handle per activation call. Copying a run of
// frames at once instead of a single column keeps the per-call cost of the
// activations small; the values are the same, as activations act per value.
inline constexpr int gatingScratchFrames = 32;

// Gated activation over a signal of 2 x channels rows: per frame, with a the
// first channels rows and b the rest, A = primary(a) x secondary(b).
class GatingActivation
{
public:
    // Throws std::invalid_argument when channels is 0 or less.
    GatingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary,
                      int channels);

    // Reads input's columns (2 x channels rows) and writes A to output's
    // (channels rows). Output may be the top rows of the input: the columns
    // are copied out before they are overwritten.
    void apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output);

    int getChannels() const { return channels; }

private:
    std::shared_ptr<activations::Activation> primary;
    std::shared_ptr<activations::Activation> secondary;
    int channels;
    Eigen::MatrixXf inputColumns;   // a, channels x gatingScratchFrames
    Eigen::MatrixXf gateColumns;    // secondary(b)
};

// Blended activation: with g = secondary(b), A = (1 - g) x a + g x primary(a),
// so the gate mixes the raw and the activated signal.
class BlendingActivation
{
public:
    BlendingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary,
                        int channels);

    void apply (const Eigen::Ref<const Eigen::MatrixXf>& input, Eigen::Ref<Eigen::MatrixXf> output);

    int getChannels() const { return channels; }

private:
    std::shared_ptr<activations::Activation> primary;
    std::shared_ptr<activations::Activation> secondary;
    int channels;
    Eigen::MatrixXf inputColumns;       // a, channels x gatingScratchFrames
    Eigen::MatrixXf activatedColumns;   // primary(a)
    Eigen::MatrixXf gateColumns;        // secondary(b)
};
} // namespace nam::wavenet
