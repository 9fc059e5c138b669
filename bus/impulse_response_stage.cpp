#include "velmor/bus/impulse_response_stage.h"

#include "velmor/bus/stage_guard.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/sample_rate.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor::bus
{
const char* const ImpulseResponseStage::loadFailureText =
    "The master-chain impulse response could not be read. Bus Drive passes the signal without its colour.";

namespace
{
constexpr unsigned int maximumResponseChannels = 64;
} // namespace

bool readImpulseResponse (const void* wavData, size_t wavSize, juce::AudioBuffer<float>& buffer, double& sourceRate)
{
    buffer.setSize (ImpulseResponseStage::responseChannels, ImpulseResponseStage::responseLength);
    buffer.clear();
    sourceRate = ImpulseResponseStage::defaultSourceRate;

    if (wavData == nullptr || wavSize == 0)
        return false;

    juce::WavAudioFormat format;
    // The reader owns the stream; createReaderFor deletes it when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wavData, wavSize, false), true));

    if (reader == nullptr)
        return false;

    sourceRate = reader->sampleRate;

    // A file without frames or without a usable rate would load as silence
    // (or as an endless kernel) while claiming success. A header claiming
    // more channels than any response has is refused too: JUCE's WAV reader
    // never finishes a read whose frame is larger than its work buffer (a few
    // thousand bytes), so such a file would hang the preparation.
    if (reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->numChannels > maximumResponseChannels
        || ! std::isfinite (sourceRate) || sourceRate <= 0.0)
    {
        sourceRate = ImpulseResponseStage::defaultSourceRate;
        return false;
    }

    const bool read = reader->read (&buffer, 0, ImpulseResponseStage::responseLength, 0, true, true);

    bool finite = true;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            finite = finite && std::isfinite (buffer.getSample (ch, i));

    if (! read || ! finite)
    {
        buffer.clear();
        return false;
    }

    return true;
}

void ImpulseResponseStage::prepare (const juce::dsp::ProcessSpec& hostSpec, const void* wavData, size_t wavSize)
{
    const double sampleRate = clampSampleRate (hostSpec.sampleRate);
    const int block = std::max (1, static_cast<int> (hostSpec.maximumBlockSize));
    const int numChannels = std::max (1, static_cast<int> (hostSpec.numChannels));

    juce::AudioBuffer<float> response;
    double sourceRate = defaultSourceRate;
    impulseResponseLoaded = readImpulseResponse (wavData, wavSize, response, sourceRate);

    if (impulseResponseLoaded)
    {
        loadError.clear();
    }
    else
    {
        // A silent response would turn rising drive into a fade to silence.
        // A unit impulse at the source rate keeps the drive path transparent
        // and goes through the same resampling, so its delay still matches.
        response.clear();
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            response.setSample (ch, 0, 1.0f);

        sourceRate = defaultSourceRate;
        loadError = loadFailureText;
        DBG (loadError);
    }

    auto resampled = resampleImpulseResponse (response, sourceRate, sampleRate);
    resamplerDelay = resampled.delay;
    responseLengthAtHostRate = resampled.buffer.getNumSamples();

    // Given at the host rate, the response is used as it stands (neither
    // trimmed nor rescaled).
    const auto& atHostRate = resampled.buffer;
    convolvedChannels = std::min (numChannels, responseChannels);
    for (int ch = 0; ch < convolvedChannels; ++ch)
        convolution[static_cast<size_t> (ch)].prepare (
            atHostRate.getReadPointer (std::min (ch, atHostRate.getNumChannels() - 1)),
            atHostRate.getNumSamples(), convolutionBlock);

    impulseLatency = static_cast<float> (convolution[0].getLatency() + resamplerDelay);

    convolutionDelay.prepare (numChannels, 1024);
    convolutionDelay.setDelay (static_cast<int> (impulseLatency));

    dryBuffer.setSize (numChannels, block, false, true, true);
    convolutionBuffer.setSize (numChannels, block, false, true, true);
}

void ImpulseResponseStage::process (const juce::dsp::ProcessContextReplacing<float>& context, float drive) noexcept
{
    const auto& view = context.getOutputBlock();
    const int n = static_cast<int> (view.getNumSamples());
    const int channels = std::min (static_cast<int> (view.getNumChannels()), dryBuffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // Within the prepared size this reuses the memory; never shrinks capacity.
    dryBuffer.setSize (dryBuffer.getNumChannels(), n, false, false, true);
    convolutionBuffer.setSize (convolutionBuffer.getNumChannels(), n, false, false, true);

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = view.getChannelPointer (static_cast<size_t> (ch));
        float* dry = dryBuffer.getWritePointer (ch);
        std::copy (in, in + n, dry);
        std::copy (in, in + n, convolutionBuffer.getWritePointer (ch));
        convolutionDelay.process (ch, dry, n);
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        float* wet = convolutionBuffer.getWritePointer (ch);
        if (ch < convolvedChannels)
            convolution[static_cast<size_t> (ch)].process (wet, wet, n);
        else
            std::copy (convolutionBuffer.getReadPointer (0), convolutionBuffer.getReadPointer (0) + n, wet);
    }

    const float s = smoothStep (drive);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = view.getChannelPointer (static_cast<size_t> (ch));
        const float* dry = dryBuffer.getReadPointer (ch);
        const float* wet = convolutionBuffer.getReadPointer (ch);

        for (int i = 0; i < n; ++i)
            out[i] = sanitiseAndClamp8 ((1.0f - s) * dry[i] + s * wet[i]);
    }
}

void ImpulseResponseStage::reset() noexcept
{
    for (auto& channel : convolution)
        channel.reset();
    convolutionDelay.reset();
}
} // namespace velmor::bus
