#pragma once

#include "velmor/common/dsp_helpers.h"
#include "velmor/common/ramp.h"
#include "velmor/common/whole_sample_delay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velmor
{
// The bypass crossfade both plug-ins' block frames run: the input is cut
// into chunks of at most the prepared block size; each chunk's (sanitised)
// input is delayed by exactly the latency the plug-in reports, and a 20 ms
// ramp moves between that delayed dry signal and the processed one whenever
// host bypass or the console's ORIGINAL changes.
//
// While fully dry the chain keeps running on the live input, unheard: its
// delay lines, filters, followers and models stay current, so the processed
// sound is already right when the ramp brings it back, and nothing it heard
// before the pause can come out. Replaying recent input at the return instead
// would cost the chain's longest memory (tenths of a second of audio) in one
// block.
class LatencyCompensatedBypass
{
public:
    // Preparation thread: sizes the delayed dry buffer and its delay line,
    // and starts fully processed, or fully dry.
    void prepare (double sampleRate, int maximumBlock, int channels, int latencySamples, bool startProcessed)
    {
        subBlockSize = std::max (1, maximumBlock);
        latency = std::max (0, latencySamples);

        delayedDry.setSize (channels, subBlockSize);
        delayedDry.clear();
        dryDelay.prepare (channels, std::max (1, latency));
        dryDelay.setDelay (latency);

        resetRamp (mix, sampleRate, 0.02, startProcessed ? 1.0f : 0.0f);
        settled = true;
    }

    // Audio thread: one host block. For each chunk (a view of at most two
    // channels), runChain (view, heard) processes it in place. While fully
    // dry, whileDry (view, n) first sees the live input (for the meters),
    // then the chain runs with heard false (it must leave meters and
    // measurements alone) and the view is replaced by the delayed dry
    // signal. Allocates nothing.
    template <typename RunChain, typename WhileDry>
    void process (juce::AudioBuffer<float>& buffer, bool wantProcessed, RunChain&& runChain, WhileDry&& whileDry) noexcept
    {
        crossfade (buffer, wantProcessed, runChain, whileDry);
        settled = ! mix.isSmoothing() && mix.getCurrentValue() == (wantProcessed ? 1.0f : 0.0f);
    }

    // The current chunk's delayed dry input (channels x chunk length).
    const juce::AudioBuffer<float>& getDelayedDry() const noexcept { return delayedDry; }

    // The crossfade rests at its target (after the last block).
    bool isSettled() const noexcept { return settled; }
    // 1 processed, 0 dry.
    float getMix() const noexcept { return mix.getCurrentValue(); }
    int getLatency() const noexcept { return latency; }

private:
    template <typename RunChain, typename WhileDry>
    void crossfade (juce::AudioBuffer<float>& buffer, bool wantProcessed, RunChain& runChain, WhileDry& whileDry) noexcept
    {
        const int total = buffer.getNumSamples();
        if (subBlockSize == 0 || total <= 0)
            return;
        const int channels = std::min ({ 2, buffer.getNumChannels(), delayedDry.getNumChannels() });
        if (channels < 1)
            return;

        mix.setTargetValue (wantProcessed ? 1.0f : 0.0f);

        for (int start = 0; start < total; start += subBlockSize)
        {
            const int n = std::min (subBlockSize, total - start);

            for (int c = 0; c < channels; ++c)
            {
                float* data = buffer.getWritePointer (c, start);
                float* dry = delayedDry.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                {
                    data[i] = sanitiseSample (data[i]);
                    dry[i] = data[i];
                }
                dryDelay.process (c, dry, n);
            }

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, n);

            const bool heard = wantProcessed || mix.getCurrentValue() > 0.0f;
            if (! heard)
                whileDry (view, n);
            runChain (view, heard);

            for (int i = 0; i < n; ++i)
            {
                const float v = mix.getNextValue();
                if (v >= 1.0f)
                    continue;
                for (int c = 0; c < channels; ++c)
                {
                    const float d = delayedDry.getSample (c, i);
                    float* data = view.getWritePointer (c);
                    data[i] = v <= 0.0f ? d : d + (data[i] - d) * v;
                }
            }
        }
    }

    int subBlockSize = 0;
    int latency = 0;
    juce::AudioBuffer<float> delayedDry;
    WholeSampleDelay dryDelay;
    juce::SmoothedValue<float> mix { 1.0f };
    bool settled = true;
};
} // namespace velmor
