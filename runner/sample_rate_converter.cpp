/*
 * Runs a model at its fixed rate inside a host stream at another rate: one polyphase stage
 * converts host audio to the model rate, the model callback processes it, and a second stage
 * converts the result back. prepare must run before process; it builds or resets both stages and
 * primes them with silence, so each later pass of n host samples returns n samples delayed by
 * latency. Any pass that cannot be completed sets failed and zero-fills the missing output.
 */
#include "velmor/runner/sample_rate_converter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmor::runner
{
SampleRateConverter::SampleRateConverter (double modelRateToUse)
    : modelRate (modelRateToUse)
{
}

void SampleRateConverter::prepare (double newHostRate, int newMaxBlock)
{
    if (! isWholeRateInRange (newHostRate) || ! isWholeRateInRange (modelRate))
        throw std::invalid_argument ("Invalid SRC sample rate");

    if (newMaxBlock < 1 || newMaxBlock > 1048576)
        throw std::invalid_argument ("Invalid SRC maximum block size");

    maxBlock = newMaxBlock;
    // ratio is model samples per host sample: host 44100 with a 48000 model gives about 1.088, so
    // a 512-sample pass needs ceil(557.3) = 558 model samples.
    ratio = modelRate / newHostRate;
    modelBlock = std::max (1, static_cast<int> (std::ceil (ratio * maxBlock)));
    const int pass = std::min (maxBlock, passLength);
    passModelBlock = std::max (1, static_cast<int> (std::ceil (ratio * pass)));

    // The stages are rebuilt only when the host rate or block size changes; otherwise they are
    // reset in place.
    if (downStage == nullptr || upStage == nullptr || newHostRate != hostRate || newMaxBlock != preparedBlock)
    {
        downStage = std::make_unique<PolyphaseResampler> (newHostRate, modelRate, pass);
        upStage = std::make_unique<PolyphaseResampler> (modelRate, newHostRate, passModelBlock);
    }
    else
    {
        downStage->reset();
        upStage->reset();
    }

    hostRate = newHostRate;
    preparedBlock = newMaxBlock;
    failed = false;

    // g model samples must reach the up stage before its first output exists;
    // the down stage needs `latency` host samples to make them.
    const auto modelSamplesNeeded = upStage->getInputNeeded (1);
    latency = static_cast<int> (downStage->getInputNeeded (modelSamplesNeeded));

    primingBuffer.assign (static_cast<size_t> (latency), 0.0f);
    const auto modelBufferSize = std::max (static_cast<size_t> (passModelBlock), modelSamplesNeeded);
    modelInput.assign (modelBufferSize, 0.0f);
    modelOutput.assign (modelBufferSize, 0.0f);
    modelInputChannels[0] = modelInput.data();
    modelOutputChannels[0] = modelOutput.data();

    // Priming: the stages start filled with silence exactly so far that every
    // later block of n host samples yields n output samples. The model is not
    // run on this silence; the up stage gets zeros in its place.
    const float* primingChannels[1] = { primingBuffer.data() };
    downStage->write (primingChannels, primingBuffer.size());
    // Priming must yield the full modelSamplesNeeded, or every later pass would come up short.
    if (downStage->read (modelInputChannels, modelSamplesNeeded) < modelSamplesNeeded)
        throw std::runtime_error ("SRC priming failed");

    std::fill (modelOutput.begin(), modelOutput.end(), 0.0f);
    upStage->write (modelOutputChannels, modelSamplesNeeded);
}

void SampleRateConverter::process (float** input, float** output, int frames, const ModelCallback& model)
{
    if (frames <= 0)
        return;

    const auto n = static_cast<size_t> (frames);

    // An oversized block or an unprepared converter zeroes the whole block and marks the converter
    // failed.
    if (frames > maxBlock || downStage == nullptr || upStage == nullptr)
    {
        failed = true;
        std::fill (output[0], output[0] + n, 0.0f);
        return;
    }

    for (int done = 0; done < frames; done += passLength)
        processPass (input[0] + done, output[0] + done, std::min (passLength, frames - done), model);
}

void SampleRateConverter::processPass (float* input, float* output, int frames, const ModelCallback& model)
{
    const auto n = static_cast<size_t> (frames);
    float* inputs[1] = { input };
    float* outputs[1] = { output };

    downStage->write (inputs, n);

    // Drains the down stage while it can produce output without more input, reading at most
    // passModelBlock samples so the model buffers are never overrun.
    while (downStage->getInputNeeded (1) == 0)
    {
        const auto produced = downStage->read (modelInputChannels, static_cast<size_t> (passModelBlock));
        if (produced == 0)
            break;

        model (modelInputChannels, modelOutputChannels, static_cast<int> (produced));
        upStage->write (modelOutputChannels, produced);
    }

    const auto available = upStage->read (outputs, n);
    // A short read means the priming balance did not hold; the missing tail is zeroed.
    if (available < n)
    {
        failed = true;
        std::fill (output + available, output + n, 0.0f);
    }

    downStage->rebase();
    upStage->rebase();
}
} // namespace velmor::runner
