#include "velmor/runner/nam_quality_slots.h"

#include <algorithm>
#include <cmath>

namespace velmor::runner
{
namespace
{
constexpr double warmUpSeconds = 0.2;
constexpr double crossfadeSeconds = 0.02;

// Sample counts from times round half to even (the default rounding mode).
int samplesFor (double seconds, double sampleRate)
{
    return std::max (1, static_cast<int> (std::nearbyint (seconds * sampleRate)));
}
} // namespace

NamQualitySlots::NamQualitySlots (bool withEcoSlot)
    : withEco (withEcoSlot)
{
}

bool NamQualitySlots::prepare (double sampleRate, int newMaxBlock,
                               const void* model96, std::size_t model96Size,
                               const void* model48, std::size_t model48Size,
                               const juce::String& name)
{
    maxBlock = std::max (1, newMaxBlock);
    ready = false;
    ecoSlotEnabled = withEco;

    if (! slots[high].prepare (sampleRate, maxBlock, model96, model96Size, name, 96000.0, 1.0))
        return false;
    if (! slots[normal].prepare (sampleRate, maxBlock, model48, model48Size, name, 48000.0, 1.0))
        return false;
    if (ecoSlotEnabled && ! slots[eco].prepare (sampleRate, maxBlock, model48, model48Size, name, 48000.0, 0.0))
        return false;

    // ECO runs at NORMAL's rate and therefore shares its latency.
    latencySamples = std::max (slots[normal].getLatency(), slots[high].getLatency());

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maxBlock), 2 };

    for (int slot = ecoSlotEnabled ? eco : normal; slot < numSlots; ++slot)
    {
        auto& delay = alignmentDelays[slot];
        delay.prepare (spec);
        delay.reset();
        const int alignment = std::clamp (latencySamples - slots[slot].getLatency(), 0, maxAlignmentDelay);
        delay.setDelay (static_cast<float> (alignment));

        if (! slots[slot].centreIdleOutput())
            return false;
    }

    // Switches and replays run in passes, so these hold one pass, not a block.
    switchBuffer.setSize (2, passLength());
    switchBuffer.clear();
    replayBuffer.setSize (2, passLength());
    replayBuffer.clear();
    history.setSize (2, samplesFor (warmUpSeconds, sampleRate));
    history.clear();

    historyWritePos = 0;
    activeSlot = targetSlot = -1;
    warmUpRemaining = 0;
    crossfadePos = 0;
    crossfadeLength = samplesFor (crossfadeSeconds, sampleRate);
    ready = true;
    return true;
}

bool NamQualitySlots::process (juce::AudioBuffer<float>& buffer, int numChannels, int requestedSlot, bool prime)
{
    const int n = buffer.getNumSamples();
    const int ch = numChannels < 0 ? 0 : std::min ({ 2, buffer.getNumChannels(), numChannels });

    if (! ready || n <= 0 || n > maxBlock || ch == 0)
        return false;

    const int slot = std::clamp (requestedSlot, ecoSlotEnabled ? static_cast<int> (eco) : static_cast<int> (normal), static_cast<int> (high));

    if (activeSlot < 0)
        activeSlot = targetSlot = slot;

    if (prime && slot != activeSlot)
    {
        if (! primeSlot (slot))
            return false;

        activeSlot = targetSlot = slot;
        warmUpRemaining = 0;
        crossfadePos = 0;
    }
    else
    {
        // A new request restarts the warm-up; asking for the active slot
        // again while the target still warms up unheard cancels the switch.
        // Once the crossfade is audible it runs to its end first: dropping
        // the target halfway would jump back to the old slot with a click.
        // The caller asks again every block, so the request follows within
        // the crossfade time.
        const bool crossfading = targetSlot != activeSlot && warmUpRemaining == 0 && crossfadePos > 0;
        if (slot != targetSlot && ! crossfading)
        {
            targetSlot = slot;
            warmUpRemaining = history.getNumSamples();
            crossfadePos = 0;
        }
    }

    writeHistory (buffer, ch);

    if (targetSlot == activeSlot)
        return runSlot (activeSlot, buffer, ch);

    // While switching, both slots run on the block's input, pass by pass: the
    // active slot in place, the target on a copy.
    const bool silent = buffer.hasBeenCleared();
    float* const* out = buffer.getArrayOfWritePointers();
    const float fadeLength = static_cast<float> (crossfadeLength);

    for (int done = 0; done < n; done += passLength())
    {
        const int length = std::min (passLength(), n - done);
        switchBuffer.setSize (2, length, false, false, true);
        for (int c = 0; c < ch; ++c)
        {
            if (silent)
                switchBuffer.clear (c, 0, length);
            else
                switchBuffer.copyFrom (c, 0, out[c] + done, length);
        }

        juce::AudioBuffer<float> activePass (out, ch, done, length);
        if (! runSlot (activeSlot, activePass, ch) || ! runSlot (targetSlot, switchBuffer, ch))
            return false;

        const float* const* target = switchBuffer.getArrayOfReadPointers();
        for (int i = 0; i < length; ++i)
        {
            if (warmUpRemaining > 0)
            {
                --warmUpRemaining;
                continue;
            }

            ++crossfadePos;
            const float g = std::clamp (static_cast<float> (crossfadePos) / fadeLength, 0.0f, 1.0f);
            for (int c = 0; c < ch; ++c)
                out[c][done + i] = out[c][done + i] + (target[c][i] - out[c][i + done]) * g;
        }
    }

    if (crossfadePos >= crossfadeLength)
        activeSlot = targetSlot;

    return true;
}

bool NamQualitySlots::primeSlot (int slot)
{
    // Replay the whole history, oldest sample first, so the new slot (model,
    // converter and alignment delay) has heard the same past as the old one.
    const int length = history.getNumSamples();
    int readPos = historyWritePos;
    int remaining = length;

    while (remaining > 0)
    {
        const int chunk = std::min (passLength(), remaining);
        // Never larger than the allocation made in prepare, so this reuses it.
        replayBuffer.setSize (2, chunk, false, false, true);

        for (int c = 0; c < 2; ++c)
        {
            const int firstPart = std::min (chunk, length - readPos);
            replayBuffer.copyFrom (c, 0, history, c, readPos, firstPart);
            if (firstPart < chunk)
                replayBuffer.copyFrom (c, firstPart, history, c, 0, chunk - firstPart);
        }

        if (! runSlot (slot, replayBuffer, 2))
            return false;

        readPos = (readPos + chunk) % length;
        remaining -= chunk;
    }

    return true;
}

void NamQualitySlots::writeHistory (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int length = history.getNumSamples();
    const int n = buffer.getNumSamples();
    const bool silent = buffer.hasBeenCleared();
    int done = 0;

    while (done < n)
    {
        const int piece = std::min (n - done, length - historyWritePos);

        for (int c = 0; c < 2; ++c)
        {
            float* destination = history.getWritePointer (c, historyWritePos);
            if (silent || c >= numChannels)
                std::fill (destination, destination + piece, 0.0f);
            else
                std::copy_n (buffer.getReadPointer (c, done), piece, destination);
        }

        historyWritePos = (historyWritePos + piece) % length;
        done += piece;
    }
}

bool NamQualitySlots::runSlot (int slot, juce::AudioBuffer<float>& buffer, int numChannels)
{
    if (! slots[slot].process (buffer, numChannels))
        return false;

    auto& delay = alignmentDelays[slot];
    const int n = buffer.getNumSamples();
    const int ch = std::min ({ 2, buffer.getNumChannels(), numChannels });

    for (int c = 0; c < ch; ++c)
        delay.process (c, buffer.getWritePointer (c), n);

    return true;
}
} // namespace velmor::runner
