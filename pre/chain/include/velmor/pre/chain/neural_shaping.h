#pragma once

// How one block drives a circuit's model and turns its output back: the
// drive and soft clip in front of the model; the inverse drive, the
// circuit's normaliser and a DC blocker after it. The chain's neural stage
// and the primer that brings a model up to date run the very same steps.

#include "velmor/pre/chain/neural_weights.h"

#include "velmor/common/dsp_helpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace velmor::pre
{
// The DC blocker's memory after a model: previous input and output per channel.
struct NeuralDcState
{
    std::array<float, 2> in {}, out {};
};

struct NeuralShaping
{
    float drive = 1.0f;
    std::array<float, 2> outputScale { 1.0f, 1.0f };
    float dcBlock = 0.0f;

    // hA and texturePercent as the block uses them; dcBlock: the blocker's pole.
    static NeuralShaping forCircuit (Circuit circuit, float hA, float texturePercent, float dcBlock) noexcept
    {
        NeuralShaping shaping;
        shaping.drive = neuralDriveGain (circuit, hA, texturePercent);
        const float inverse = 1.0f / std::max (shaping.drive, 0.001f);
        const auto& neural = definitionOf (circuit).neural;
        shaping.outputScale = { inverse * neural.normaliser * neural.outputTrim[0], inverse * neural.normaliser * neural.outputTrim[1] };
        shaping.dcBlock = dcBlock;
        return shaping;
    }

    // The model's input, in place: driven, then bent beyond ±1.
    void driveInput (juce::AudioBuffer<float>& buffer, int channels) const noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            float* data = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                data[i] = neuralSoftClip (sanitiseSample (data[i] * drive));
        }
    }

    // The model's output, in place: scaled back and DC-blocked. Each
    // blocker's samples wait on its previous output, so two channels run
    // side by side, each on its own chain.
    void finishOutput (juce::AudioBuffer<float>& buffer, int channels, NeuralDcState& dc) const noexcept
    {
        const int n = buffer.getNumSamples();
        if (channels == 2)
        {
            DcChannel left { *this, buffer.getWritePointer (0), 0, dc }, right { *this, buffer.getWritePointer (1), 1, dc };
            for (int i = 0; i < n; ++i)
            {
                left.step (i);
                right.step (i);
            }
            left.keep (0, dc);
            right.keep (1, dc);
            return;
        }

        for (int c = 0; c < channels; ++c)
        {
            DcChannel channel { *this, buffer.getWritePointer (c), c, dc };
            for (int i = 0; i < n; ++i)
                channel.step (i);
            channel.keep (c, dc);
        }
    }

private:
    // One channel's scaling and DC blocker over its samples.
    struct DcChannel
    {
        float* data;
        float scale, dcBlock, previousIn, previousOut;

        DcChannel (const NeuralShaping& shaping, float* samples, int channel, const NeuralDcState& dc) noexcept
            : data (samples),
              scale (shaping.outputScale[static_cast<size_t> (channel)]),
              dcBlock (shaping.dcBlock),
              previousIn (dc.in[static_cast<size_t> (channel)]),
              previousOut (dc.out[static_cast<size_t> (channel)])
        {
        }

        void step (int i) noexcept
        {
            const float y = sanitiseSample (data[i]) * scale;
            const float z = sanitiseSample (y - previousIn + previousOut * dcBlock);
            previousIn = sanitiseSample (y);
            previousOut = z;
            data[i] = z;
        }

        void keep (int channel, NeuralDcState& dc) const noexcept
        {
            dc.in[static_cast<size_t> (channel)] = previousIn;
            dc.out[static_cast<size_t> (channel)] = previousOut;
        }
    };
};
} // namespace velmor::pre
