/*
 * Runs one NAM model per stereo channel so that host audio at any accepted rate passes through
 * models built for 48 or 96 kHz. prepareStereo checks its arguments, then loads or reuses each
 * channel's model, sets its width and resets it; when the host rate differs from the native rate
 * it also builds a SampleRateConverter, and that converter's latency becomes the reported latency.
 * centreIdleOutput can then subtract each model's zero-input output. process runs each channel in
 * passes through scratch and copies the result back into the buffer. A failed preparation or
 * centring unloads everything and keeps the message in lastError.
 */
#include "velmor/runner/preamp_nam_model.h"

#include "velmor/engine/slimmable_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace velmor::runner
{
namespace
{
// Prefixes the model's display name to a fixed message, so an exception says which model failed.
std::string withName (const juce::String& name, const char* text)
{
    return (name + text).toStdString();
}
} // namespace

bool PreampNamModel::prepareStereo (double sampleRate, int newMaxBlock,
                                    const void* leftData, std::size_t leftSize,
                                    const void* rightData, std::size_t rightSize,
                                    const juce::String& name, double nativeRate, double width)
{
    // Cleared first, so process refuses blocks while preparing and after any failed preparation.
    ready = false;
    latency = 0;

    try
    {
        // Must be set before prepareOrThrow, which sizes the model block and the converters from
        // maxBlock; a non-positive block size becomes 1.
        maxBlock = std::max (1, newMaxBlock);
        // Blocks run in passes, so the scratch holds one pass, not a block.
        scratch.setSize (2, std::min (maxBlock, SampleRateConverter::passLength));
        scratch.clear();

        const void* data[2] = { leftData, rightData };
        const std::size_t sizes[2] = { leftSize, rightSize };
        prepareOrThrow (sampleRate, data, sizes, name, nativeRate, width);
    }
    catch (const std::exception& e)
    {
        fail (juce::String::fromUTF8 (e.what()));
        return false;
    }
    catch (...)
    {
        fail (name + " model preparation failed with an unknown error.");
        return false;
    }

    ready = true;
    lastError.clear();
    return true;
}

bool PreampNamModel::prepare (double sampleRate, int newMaxBlock, const void* data, std::size_t size,
                              const juce::String& name, double nativeRate, double width)
{
    // Mono preparation passes the same blob to both channels, and each channel still builds its
    // own model from it.
    return prepareStereo (sampleRate, newMaxBlock, data, size, data, size, name, nativeRate, width);
}

void PreampNamModel::prepareOrThrow (double sampleRate, const void* const data[2], const std::size_t sizes[2],
                                     const juce::String& name, double nativeRate, double width)
{
    const bool rateValid = std::isfinite (sampleRate) && sampleRate >= 8000.0 && sampleRate <= 768000.0;
    const bool nativeValid = nativeRate == 48000.0 || nativeRate == 96000.0;
    const bool widthValid = width == 0.0 || width == 1.0;
    if (! rateValid || ! nativeValid || ! widthValid)
        throw std::invalid_argument ("Invalid NAM preparation rate or width.");

    for (int c = 0; c < 2; ++c)
        if (data[c] == nullptr || sizes[c] == 0)
            throw std::runtime_error (withName (name, " embedded A2 model is empty."));

    // Rates within half a hertz count as equal, so a host at 47999.8 Hz with a 48000 model runs
    // the model directly, with no converter and no latency.
    resampling = std::abs (sampleRate - nativeRate) > 0.5;

    // Largest native-rate block a host block of maxBlock can turn into, with margin.
    const int modelBlockSize = std::max (1, static_cast<int> (std::ceil (maxBlock * nativeRate / std::max (sampleRate, 1.0))) + 8);

    for (int c = 0; c < 2; ++c)
    {
        auto& channel = channels[c];

        // A model is reused only when the same blob pointer and size come back; otherwise a new
        // model is built from the shared file.
        const bool keep = channel.model != nullptr && channel.blobData == data[c] && channel.blobSize == sizes[c];
        if (keep)
        {
            if (channel.model->getExpectedSampleRate() != nativeRate)
                throw std::runtime_error ("Reused NAM model has a different native rate.");
        }
        else
        {
            // Read once per process; a second channel, slot or instance with
            // the same file only makes a model of it.
            auto file = nam::share_model_file (data[c], sizes[c]);

            // A file that declares no rate is taken to be at the requested native rate.
            const int declaredRate = file->sampleRate.has_value() ? file->sampleRate->get<int>() : static_cast<int> (nativeRate);
            if (declaredRate != static_cast<int> (nativeRate))
                throw std::runtime_error (withName (name, " A2 model rate does not match its prepared rate."));
            // A failure stored by the shared load is rethrown here, after the rate check.
            if (file->failure != nullptr)
                std::rethrow_exception (file->failure);

            channel.model = nam::instantiate_model (*file->prototype, false);
            if (channel.model == nullptr || channel.model->getNumInputChannels() != 1 || channel.model->getNumOutputChannels() != 1)
                throw std::runtime_error (withName (name, " A2 model must be mono one-in/one-out."));

            // The blob identity is recorded only after every check passes, so only a fully
            // accepted model is reused by a later prepare.
            channel.file = std::move (file);
            channel.blobData = data[c];
            channel.blobSize = sizes[c];
        }

        auto& model = *channel.model;

        // Warm-up stays off while the width changes, so a newly chosen
        // sub-model is not warmed up twice; reset then warms up once.
        model.setWarmUpOnReset (false);
        // Only slimmable models take the width; other models ignore it.
        if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (&model))
            slimmable->setWidth (width);
        model.setWarmUpOnReset (true);
        // modelBlockSize example: host 44100, maxBlock 512, native 96000 gives ceil(1114.56) =
        // 1115, plus 8 = 1116.
        model.reset (nativeRate, modelBlockSize);

        auto* modelPointer = channel.model.get();
        // The callback is rebuilt on every prepare, which drops any idle offset set by
        // centreIdleOutput, so centring has to be repeated after each prepare.
        channel.modelCallback = [modelPointer] (float** inputs, float** outputs, int frames)
        {
            modelPointer->process (inputs, outputs, frames);
        };

        if (! resampling)
        {
            channel.converter.reset();
            continue;
        }

        // A converter is rebuilt only when the native rate changes; otherwise its prepare
        // re-initialises it for the new host rate and block size.
        if (channel.converter == nullptr || channel.nativeRate != nativeRate)
            channel.converter = std::make_unique<SampleRateConverter> (nativeRate);

        channel.nativeRate = nativeRate;
        channel.converter->prepare (sampleRate, maxBlock);
        // The reported latency is the larger of the two channels' converter latencies.
        latency = std::max (latency, channel.converter->getLatency());
    }
}

bool PreampNamModel::centreIdleOutput()
{
    // Without a successful prepare the models are null, so nothing is measured.
    if (! ready)
        return false;

    try
    {
        centreOrThrow();
    }
    catch (const std::exception& e)
    {
        fail (juce::String::fromUTF8 (e.what()));
        return false;
    }
    catch (...)
    {
        fail ("NAM idle-output measurement failed with an unknown error.");
        return false;
    }

    return true;
}

void PreampNamModel::centreOrThrow()
{
    for (auto& channel : channels)
    {
        float input = 0.0f;
        float output = 0.0f;
        float* inputs[1] = { &input };
        float* outputs[1] = { &output };
        // One zero sample is run through the freshly reset model, and its output becomes the
        // offset: if silence gives 0.02, then 0.02 is subtracted from every later output, so
        // silence in gives 0 out.
        channel.model->process (inputs, outputs, 1);

        if (! std::isfinite (output))
            throw std::runtime_error ("NAM zero-input output is not finite.");

        auto* modelPointer = channel.model.get();
        const float idleOutput = output;
        channel.modelCallback = [modelPointer, idleOutput] (float** in, float** out, int frames)
        {
            modelPointer->process (in, out, frames);
            for (int i = 0; i < frames; ++i)
                out[0][i] -= idleOutput;
        };
    }
}

bool PreampNamModel::process (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int n = buffer.getNumSamples();
    // At most two channels are processed: a 6-channel buffer with numChannels 6 processes channels
    // 0 and 1, and a negative count processes none.
    const int ch = numChannels < 0 ? 0 : std::min ({ 2, buffer.getNumChannels(), numChannels });

    // Blocks longer than maxBlock are refused because scratch and the converters were sized from
    // it.
    if (! ready || n <= 0 || n > maxBlock || ch == 0)
        return false;

    for (int c = 0; c < ch; ++c)
    {
        auto& channel = channels[c];

        // Each pass is at most passLength samples, the length of scratch; output goes to scratch
        // and is copied back over that pass's input.
        for (int done = 0; done < n; done += SampleRateConverter::passLength)
        {
            const int length = std::min (SampleRateConverter::passLength, n - done);
            float* inputs[1] = { buffer.getWritePointer (c, done) };
            float* outputs[1] = { scratch.getWritePointer (c) };

            if (resampling)
            {
                channel.converter->process (inputs, outputs, length, channel.modelCallback);
                // A converter failure only clears ready, without unloading, so later blocks are
                // refused until prepare runs again; channels already processed in this block keep
                // their new samples.
                if (channel.converter->hasFailed())
                {
                    ready = false;
                    return false;
                }
            }
            else
            {
                channel.modelCallback (inputs, outputs, length);
            }

            buffer.copyFrom (c, done, scratch, c, 0, length);
        }
    }

    return true;
}

void PreampNamModel::unload()
{
    ready = false;
    resampling = false;
    latency = 0;

    for (auto& channel : channels)
    {
        channel.modelCallback = nullptr;
        channel.converter.reset();
        channel.model.reset();
        channel.file.reset();
        channel.blobData = nullptr;
        channel.blobSize = 0;
        channel.nativeRate = 0.0;
    }
}

// lastError is set before unload, and unload leaves it untouched, so the message survives.
void PreampNamModel::fail (const juce::String& message)
{
    lastError = message;
    unload();
}
} // namespace velmor::runner
