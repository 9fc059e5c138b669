#include "pre/chain/pre_block_frame.h"

#include "console/timing.h"

#include "common/dsp_helpers.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void PreBlockFrame::prepare (const PreChain& chain, bool startProcessed)
{
    subBlockSize = std::max (1, chain.getPreparedBlockSize());
    latency = chain.getLatencySamples();
    const int channels = chain.getPreparedChannels();
    const double rate = chain.getSampleRate();

    delayedDry.setSize (channels, subBlockSize);
    delayedDry.clear();
    dryDelay.setMaximumDelayInSamples (std::max (1, latency));
    dryDelay.prepare ({ rate, static_cast<juce::uint32> (subBlockSize), static_cast<juce::uint32> (channels) });
    dryDelay.reset();
    dryDelay.setDelay (static_cast<float> (latency));

    mix.reset (static_cast<int> (std::floor (rate * 0.02)));
    mix.setCurrentAndTargetValue (startProcessed ? 1.0f : 0.0f);
    chainIsDry = ! startProcessed;
    resumeLength = latency + static_cast<int> (std::ceil (rate * 0.005));
    resumeRemaining = 0;
    settled = true;
}

void PreBlockFrame::process (juce::AudioBuffer<float>& buffer, bool bypassed, PreChain& chain, const PreParameterSnapshot& parameters,
                             console::AudioSide* audio) noexcept
{
    chain.getGainMatch().applyResetRequest();

    juce::ScopedNoDenormals noDenormals;

    ChainConsole console;
    console.audio = audio;
    console.now = console::timing::millisecondCounter();
    bool dryCompare = false;

    if (audio != nullptr)
    {
        const auto& block = audio->beginBlock (console.now);
        dryCompare = block.original;
        console.toneLinkValid = block.toneLinkValid;
        const auto tone = audio->readTone();
        console.preDriveDb = tone.preDriveDb;
        console.aliveAmount = tone.aliveAmount;
    }

    const bool wantProcessed = ! bypassed && ! dryCompare;
    if (audio != nullptr && (! wantProcessed || ! console.toneLinkValid))
        audio->deactivateTelemetry();
    console.publish = wantProcessed && console.toneLinkValid;

    crossfade (buffer, wantProcessed, chain, parameters, console);

    settled = ! mix.isSmoothing() && mix.getCurrentValue() == (wantProcessed ? 1.0f : 0.0f);

    if (audio != nullptr)
    {
        audio->acknowledgeCompare (settled, console.now);
        audio->endBlock();
    }
}

void PreBlockFrame::crossfade (juce::AudioBuffer<float>& buffer, bool wantProcessed, PreChain& chain,
                               const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept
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
                dryDelay.pushSample (c, data[i]);
                dry[i] = dryDelay.popSample (c);
            }
        }

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, n);

        if (! wantProcessed && mix.getCurrentValue() <= 0.0f)
        {
            chain.getGainMatch().measureWhileDry (view, delayedDry, n, parameters.levelMatch);
            chainIsDry = true;
        }
        else
        {
            // Back from fully dry: what the chain heard before must not
            // come out now.
            if (chainIsDry)
            {
                chain.forgetHistory();
                resumeRemaining = resumeLength;
            }
            chainIsDry = false;
            chain.process (view, parameters, console);
        }

        for (int i = 0; i < n; ++i)
        {
            if (resumeRemaining > 0 && wantProcessed)
            {
                --resumeRemaining;
                for (int c = 0; c < channels; ++c)
                    view.setSample (c, i, delayedDry.getSample (c, i));
                continue;
            }
            resumeRemaining = 0;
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
} // namespace velmor::pre
