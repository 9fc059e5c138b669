#include "velmor/pre/chain/colour_path_stage.h"

#include "velmor/pre/colour_kernels.h"
#include "velmor/pre/delay_line_helpers.h"
#include "velmor/pre/oversampler_phase_fir.h"

#include "velmor/common/dsp_helpers.h"

namespace velmor::pre
{
namespace
{
// One channel through a latency delay, finite going in and coming out.
void delayAligned (LinearBlockDelay& line, int channel, float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = sanitiseSample (samples[i]);
    line.process (channel, samples, n);
    for (int i = 0; i < n; ++i)
        samples[i] = sanitiseSample (samples[i]);
}
} // namespace

void ColourPathStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedSpec = spec;
    const int channels = static_cast<int> (spec.numChannels);
    const int block = static_cast<int> (spec.maximumBlockSize);
    const int order = colourOversamplingOrder (spec.sampleRate);

    colourOversampler.prepare (spec, order);
    harmonicOversampler.prepare (spec, order);

    harmonicBuffer.setSize (channels, block);
    harmonicBuffer.clear();
    {
        juce::dsp::AudioBlock<float> cleared (harmonicBuffer);
        harmonicCapture = harmonicOversampler.processSamplesUp (cleared);
        harmonicOversampler.reset();
    }

    equaliser.designCircuitEqualisers (spec.sampleRate);
    const double oversampledRate = spec.sampleRate * static_cast<double> (colourOversampler.getOversamplingFactor());
    coefficients = makeColourCoefficients (oversampledRate, spec.sampleRate);
    states = {};
    capturing = false;
}

void ColourPathStage::alignToModel (float modelLatency)
{
    for (auto* line : { &modelLatencyDelay, &harmonicLatencyDelay })
    {
        line->prepare (preparedSpec);
        line->reset();
        setDelayWithinMaximum (*line, modelLatency);
    }
}

void ColourPathStage::reset() noexcept
{
    colourOversampler.reset();
    harmonicOversampler.reset();
    modelLatencyDelay.reset();
    harmonicLatencyDelay.reset();
    equaliser.reset();
    states = {};
    capturing = false;
}

void ColourPathStage::process (const juce::dsp::ProcessContextReplacing<float>& context, const ColourControls& controls) noexcept
{
    auto& block = context.getOutputBlock();
    const auto ch = static_cast<int> (block.getNumChannels());
    const auto n = static_cast<int> (block.getNumSamples());
    const bool capture = controls.captureHarmonics;

    // A capture that starts again starts from silence.
    if (capture && ! capturing)
    {
        harmonicOversampler.reset();
        harmonicLatencyDelay.reset();
    }
    capturing = capture;

    float* channels[2] { block.getChannelPointer (0), ch > 1 ? block.getChannelPointer (1) : nullptr };
    juce::AudioBuffer<float> view (channels, ch, n);
    equaliser.processCircuitEqualiser (view, ch, controls.circuit);

    juce::dsp::AudioBlock<float> hostRate (view);
    auto up = colourOversampler.processSamplesUp (hostRate);

    harmonicBuffer.setSize (ch, n, false, true, true);
    harmonicBuffer.clear();

    float params[3];
    makeColourKernelParams (controls.circuit, controls.hA, params);

    auto captureRows = harmonicCapture.getSubsetChannelBlock (0, static_cast<size_t> (ch)).getSubBlock (0, up.getNumSamples());
    processColourKernelBlock (controls.circuit, coefficients, up, ch, states.data(), controls.hA, controls.drive, controls.texture, params,
                              capture ? &captureRows : nullptr);

    colourOversampler.processSamplesDown (hostRate);
    if (capture)
    {
        juce::dsp::AudioBlock<float> harmonicBlock (harmonicBuffer);
        harmonicOversampler.processSamplesDown (harmonicBlock);
    }

    // The colour path is now as late as the oversampler; the model latency
    // makes it as late as the neural path.
    for (int c = 0; c < ch; ++c)
    {
        delayAligned (modelLatencyDelay, c, view.getWritePointer (c), n);
        if (capture)
            delayAligned (harmonicLatencyDelay, c, harmonicBuffer.getWritePointer (c), n);
    }
}
} // namespace velmor::pre
