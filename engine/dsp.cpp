/*
 * Implements the DSP base: a per-thread default for warming up on reset, a pass-through process, a
 * warm-up that feeds silence in whole blocks, and reset, which records the host rate and block
 * size before an optional warm-up.
 */
#include "velmor/engine/dsp.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace nam
{
namespace
{
// Each thread starts with true; WarmUpOnResetScope replaces it for its lifetime and restores the
// saved value on destruction, so nested scopes unwind in order.
thread_local bool threadWarmUpOnResetDefault = true;
}

bool currentWarmUpOnResetDefault()
{
    return threadWarmUpOnResetDefault;
}

WarmUpOnResetScope::WarmUpOnResetScope (bool value)
    : saved (threadWarmUpOnResetDefault)
{
    threadWarmUpOnResetDefault = value;
}

WarmUpOnResetScope::~WarmUpOnResetScope()
{
    threadWarmUpOnResetDefault = saved;
}

// The thread default is read only here, so a DSP keeps that setting after the scope that set it
// ends.
DSP::DSP (int inChannels, int outChannels, double expectedRate)
    : expectedSampleRate (expectedRate),
      warmUpOnReset (threadWarmUpOnResetDefault),
      numInputChannels (inChannels),
      numOutputChannels (outChannels)
{
    if (inChannels <= 0 || outChannels <= 0)
        throw std::runtime_error ("Channel counts must be positive");
}

void DSP::warmUp()
{
    if (maxBlockSize == 0)
        setMaxBlockSize (4096);

    const int samples = getWarmUpSamples();
    if (samples <= 0)
        return;

    const int block = std::max (maxBlockSize, 1);
    const auto blockSize = static_cast<size_t> (block);

    std::vector<std::vector<float>> inputBuffers (static_cast<size_t> (numInputChannels), std::vector<float> (blockSize, 0.0f));
    std::vector<std::vector<float>> outputBuffers (static_cast<size_t> (numOutputChannels), std::vector<float> (blockSize, 0.0f));
    std::vector<float*> inputs, outputs;
    for (auto& b : inputBuffers)
        inputs.push_back (b.data());
    for (auto& b : outputBuffers)
        outputs.push_back (b.data());

    // Only whole blocks run, so warm-up may pass the sample count: 5000 samples with a block of
    // 4096 process 8192.
    for (int done = 0; done < samples; done += block)
    {
        // A model may write into its input buffers; warm-up must keep feeding silence.
        for (auto& b : inputBuffers)
            std::fill (b.begin(), b.end(), 0.0f);
        process (inputs.data(), outputs.data(), block);
    }
}

void DSP::process (float** inputs, float** outputs, int frames)
{
    // Channels on both sides are copied unless the buffer is shared in place, extra outputs are
    // zeroed and extra inputs are ignored.
    const int shared = std::min (numInputChannels, numOutputChannels);
    for (int c = 0; c < shared; ++c)
        if (inputs[c] != outputs[c])
            std::copy (inputs[c], inputs[c] + frames, outputs[c]);
    for (int c = shared; c < numOutputChannels; ++c)
        std::fill (outputs[c], outputs[c] + frames, 0.0f);
}

void DSP::reset (double sampleRate, int maxBlock)
{
    hostRate = sampleRate;
    // hasHostRate-style callers such as ContainerModel::setWidth rely on this flag to tell a
    // recorded rate from none.
    hostRateKnown = true;
    setMaxBlockSize (maxBlock);
    if (warmUpOnReset)
        warmUp();
}

void DSP::setLoudness (double value)
{
    // Each setter marks its value known.
    loudness = value;
    loudnessKnown = true;
}

void DSP::setInputLevel (double value)
{
    inputLevel = static_cast<float> (value);
    inputLevelKnown = true;
}

void DSP::setOutputLevel (double value)
{
    outputLevel = static_cast<float> (value);
    outputLevelKnown = true;
}
} // namespace nam
