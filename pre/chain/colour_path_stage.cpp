/*
 * Runs one block of the colour path: the circuit equaliser at the host rate, then the oversampled
 * colour kernel, which can also write its harmonic component into the harmonic oversampler's
 * buffer, then downsampling of both signals and a per-channel delay by the model latency. prepare
 * must run before alignToModel, because the delays are re-prepared from the stored spec. The
 * kernel states, the harmonic capture block and the idle measurement persist across blocks. The
 * idle output is measured once after each prepare or reset, before the first kernel block.
 */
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
    // Sanitising on both sides keeps a bad sample out of the delay's memory and out of every later
    // block.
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
        // The harmonic oversampler's upsampled block is taken once from silence. Each block's
        // kernel writes its capture into it, and processSamplesDown reads it back. The reset then
        // drops the state this priming run left behind.
        harmonicCapture = harmonicOversampler.processSamplesUp (cleared);
        harmonicOversampler.reset();
    }

    equaliser.designCircuitEqualisers (spec.sampleRate);
    // The kernel runs oversampled, so its coefficients use that rate: with a factor of 2, 48000 Hz
    // gives 96000 Hz.
    const double oversampledRate = spec.sampleRate * static_cast<double> (colourOversampler.getOversamplingFactor());
    coefficients = makeColourCoefficients (oversampledRate, spec.sampleRate);
    states = {};
    capturing = false;
    idleTaken = false;
}

void ColourPathStage::alignToModel (float modelLatency)
{
    // Both lines get the same delay, so the harmonics stay aligned with the colour signal they
    // came from.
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
    idleTaken = false;
}

void ColourPathStage::takeIdleOutput (const ColourControls& controls, int channels, const float params[3]) noexcept
{
    // A few samples of silence through a copy of the kernel's state: the
    // first output is the idle output itself (the blocker starts from 0).
    auto copy = states;
    for (auto* rows : { &idleOutput, &idleCapture })
        for (auto& row : *rows)
            row.fill (0.0f);
    float* output[2] { idleOutput[0].data(), idleOutput[1].data() };
    float* captured[2] { idleCapture[0].data(), idleCapture[1].data() };
    juce::dsp::AudioBlock<float> silence (output, 2, idleFrames), capture (captured, 2, idleFrames);
    processColourKernelBlock (controls.circuit, coefficients, silence, channels, copy.data(), controls.hA, controls.drive,
                              controls.texture, params, &capture);

    for (size_t c = 0; c < 2; ++c)
    {
        // Seeding the blocker's previous input with the idle output makes silence cancel to exact
        // zero from the first sample.
        states[c].dcPrevIn = sanitiseSample (idleOutput[c][0]);
        idleHarmonic[c] = sanitiseSample (idleCapture[c][0]);
    }
    idleTaken = true;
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

    // At most two channels are handled. A mono block gets a null second pointer, which the view
    // never reads with ch of 1.
    float* channels[2] { block.getChannelPointer (0), ch > 1 ? block.getChannelPointer (1) : nullptr };
    juce::AudioBuffer<float> view (channels, ch, n);
    equaliser.processCircuitEqualiser (view, ch, controls.circuit);

    juce::dsp::AudioBlock<float> hostRate (view);
    auto up = colourOversampler.processSamplesUp (hostRate);

    // With avoidReallocating set, the buffer sized in prepare is reused whenever n fits it. The
    // clear leaves zeros when nothing is captured.
    harmonicBuffer.setSize (ch, n, false, true, true);
    harmonicBuffer.clear();

    float params[3];
    makeColourKernelParams (controls.circuit, controls.hA, params);

    if (! idleTaken)
        takeIdleOutput (controls, ch, params);

    // The capture view is cut to this block's channels and upsampled length, because the block may
    // be shorter than the maximum.
    auto captureRows = harmonicCapture.getSubsetChannelBlock (0, static_cast<size_t> (ch)).getSubBlock (0, up.getNumSamples());
    processColourKernelBlock (controls.circuit, coefficients, up, ch, states.data(), controls.hA, controls.drive, controls.texture, params,
                              capture ? &captureRows : nullptr);
    if (capture)
        for (int c = 0; c < ch; ++c)
        {
            float* rows = captureRows.getChannelPointer (static_cast<size_t> (c));
            // Taking off the idle harmonic makes silence capture exactly zero.
            const float idle = idleHarmonic[static_cast<size_t> (c)];
            for (size_t i = 0; i < captureRows.getNumSamples(); ++i)
                rows[i] -= idle;
        }

    // Downsampling writes through hostRate into the block's own channels.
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
