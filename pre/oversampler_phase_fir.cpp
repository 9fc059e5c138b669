/*
 * Measures the impulse response of the oversampling up-and-down round trip once in prepare, then
 * convolves every channel with its first 256 samples. A path that is not oversampled thus gets the
 * same delay and phase. Each channel keeps its last 255 inputs in history, ahead of the new
 * samples. process feeds long blocks in prepared-size pieces, so the history always has room.
 * prepare also picks the AVX2 or the baseline convolution through a function pointer.
 */
#include "velmor/pre/oversampler_phase_fir.h"

#include "oversampler_phase_fir_kernel.h"

#include "velmor/common/cpu_features.h"

#include "velmor/common/dsp_helpers.h"

namespace velmor::pre
{
int colourOversamplingOrder (double sampleRate) noexcept
{
    // E.g. 44.1 or 48 kHz give x8, 96 kHz x4 and 192 kHz x2, so the oversampled rate is at least
    // 352.8 kHz.
    if (sampleRate >= 176400.0)
        return 1;
    if (sampleRate >= 88200.0)
        return 2;
    return 3;
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeColourOversampler (int channels, int order)
{
    // Channels at least 1, order 1..4; the two true arguments ask for maximum quality and integer
    // latency.
    return std::make_unique<juce::dsp::Oversampling<float>> (static_cast<size_t> (std::max (1, channels)),
                                                             static_cast<size_t> (std::clamp (order, 1, 4)),
                                                             juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                             true,
                                                             true);
}

void OversamplerPhaseFir::prepare (const juce::dsp::ProcessSpec& spec, int order)
{
    const int channels = std::max (1, static_cast<int> (spec.numChannels));
    blockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
    order = std::clamp (order, 1, 4);

    // The same stages the colour oversampler has, built one by one.
    juce::dsp::Oversampling<float> oversampler (1);
    oversampler.clearOversamplingStages();
    for (int i = 0; i < order; ++i)
    {
        const auto stage = static_cast<float> (i);
        // The first stage has the narrowest transitions. Each later stage's attenuations are 10 dB
        // smaller in magnitude, e.g. stage 2 uses -70 and -55 dB.
        oversampler.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                          i == 0 ? 0.05f : 0.1f, -90.0f + 10.0f * stage,
                                          i == 0 ? 0.06f : 0.12f, -75.0f + 10.0f * stage);
    }
    oversampler.setUsingIntegerLatency (true);
    // Prepared for exactly the 256-sample impulse buffer pushed through below.
    oversampler.initProcessing (numTaps);

    juce::AudioBuffer<float> impulse (1, numTaps);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    juce::dsp::AudioBlock<float> block (impulse);
    oversampler.processSamplesUp (block);
    // The down pass writes back into impulse through block, leaving the round trip's first 256
    // output samples there.
    oversampler.processSamplesDown (block);

    // Stored reversed for the kernel's forward sum: taps[255] = h[0] meets the newest sample at
    // history[i + 255].
    for (int k = 0; k < numTaps; ++k)
        taps[static_cast<size_t> (k)] = impulse.getSample (0, numTaps - 1 - k);

    // 255 samples kept from earlier calls plus room for one prepared-size piece.
    history.setSize (channels, blockSize + numTaps - 1);
    history.clear();
    useBaselineConvolution (false);
}

void OversamplerPhaseFir::useBaselineConvolution (bool shouldUseBaseline) noexcept
{
    convolve = (shouldUseBaseline || ! cpuHasAvx2AndFma()) ? detail::convolvePhaseFirBaseline : detail::convolvePhaseFirAvx2;
}

bool OversamplerPhaseFir::isUsingAvx2Convolution() const noexcept
{
    return convolve == detail::convolvePhaseFirAvx2;
}

void OversamplerPhaseFir::reset() noexcept
{
    history.clear();
}

std::array<float, OversamplerPhaseFir::numTaps> OversamplerPhaseFir::getImpulseResponse() const noexcept
{
    std::array<float, numTaps> h {};
    for (int k = 0; k < numTaps; ++k)
        h[static_cast<size_t> (k)] = taps[static_cast<size_t> (numTaps - 1 - k)];
    return h;
}

void OversamplerPhaseFir::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // Unprepared: the block passes through unchanged.
    if (blockSize == 0)
        return;

    const auto& block = context.getOutputBlock();
    const int channels = std::min (static_cast<int> (block.getNumChannels()), history.getNumChannels());
    const int total = static_cast<int> (block.getNumSamples());

    for (int c = 0; c < channels; ++c)
    {
        float* data = block.getChannelPointer (static_cast<size_t> (c));
        // Pieces keep each call within the history; e.g. 1000 samples with blockSize 512 run as
        // 512 then 488.
        for (int start = 0; start < total; start += blockSize)
            processChannel (data + start, std::min (blockSize, total - start), history.getWritePointer (c));
    }
}

void OversamplerPhaseFir::processChannel (float* data, int n, float* hist) noexcept
{
    constexpr int kept = numTaps - 1;

    // A non-finite input would sit in the history for 255 samples; it enters
    // as silence instead.
    for (int i = 0; i < n; ++i)
        hist[kept + i] = sanitiseSample (data[i]);

    // The input is already copied into history, so overwriting data with the output is fine.
    convolve (taps.data(), hist, data, n);

    // Moves the newest 255 samples to the front for the next call; the ranges overlap when n <
    // 255. E.g. n = 64 keeps hist[64..318].
    std::memmove (hist, hist + n, sizeof (float) * static_cast<size_t> (kept));
}
} // namespace velmor::pre
