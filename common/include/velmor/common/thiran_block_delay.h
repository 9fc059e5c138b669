#pragma once

// A delay line with first-order Thiran (allpass) interpolation that delays a
// whole block of one channel per call. Each sample is what JUCE's
// DelayLine<float, Thiran> gives for the same delay when a sample is pushed
// and popped at a time (the same delay split, the same coefficient, the same
// v2 + alpha * (v1 - previous output)), without that line's per-sample call
// and modulo.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor
{
class ThiranBlockDelay
{
public:
    // JUCE's line never holds fewer than four samples, so its maximum is at
    // least 3; the clamp of setDelay matches it.
    explicit ThiranBlockDelay (int maximumDelayInSamples) : maximumDelay (std::max (3, maximumDelayInSamples)) {}

    int getMaximumDelayInSamples() const noexcept { return maximumDelay; }

    // Message thread: one ring per channel being prepared, cleared; the delay
    // stays as set.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        numChannels = std::max (1, static_cast<int> (spec.numChannels));
        ringSize = 1;
        while (ringSize < maximumDelay + 2)
            ringSize *= 2;
        rings.assign (static_cast<size_t> (numChannels * ringSize), 0.0f);
        writePositions.assign (static_cast<size_t> (numChannels), 0);
        previousOutputs.assign (static_cast<size_t> (numChannels), 0.0f);
    }

    // Limited to 0..the maximum; a fraction below 0.618 borrows a whole
    // sample where there is one, as JUCE's line does, which keeps the
    // allpass coefficient away from -1.
    void setDelay (float samples) noexcept
    {
        delay = std::clamp (samples, 0.0f, static_cast<float> (maximumDelay));
        delayInt = static_cast<int> (std::floor (delay));
        delayFrac = delay - static_cast<float> (delayInt);
        if (delayFrac < 0.618f && delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
        alpha = (1 - delayFrac) / (1 + delayFrac);
    }

    float getDelay() const noexcept { return delay; }

    // Audio thread: forgets every sample heard so far.
    void reset() noexcept
    {
        std::fill (rings.begin(), rings.end(), 0.0f);
        std::fill (writePositions.begin(), writePositions.end(), 0);
        std::fill (previousOutputs.begin(), previousOutputs.end(), 0.0f);
    }

    // Audio thread: delays n samples of one channel in place.
    void process (int channel, float* samples, int n) noexcept
    {
        if (channel < 0 || channel >= numChannels)
            return;

        float* ring = rings.data() + static_cast<size_t> (channel) * static_cast<size_t> (ringSize);
        int write = writePositions[static_cast<size_t> (channel)];
        float previous = previousOutputs[static_cast<size_t> (channel)];
        for (int i = 0; i < n; ++i)
            samples[i] = step (ring, write, previous, samples[i]);
        writePositions[static_cast<size_t> (channel)] = write;
        previousOutputs[static_cast<size_t> (channel)] = previous;
    }

    // Audio thread: delays n samples of channels 0 and 1 in place, the same
    // samples as two calls of process; the two channels' recurrences run side
    // by side, so each overlaps the other's wait.
    void processPair (float* first, float* second, int n) noexcept
    {
        if (numChannels < 2)
            return;

        float* firstRing = rings.data();
        float* secondRing = rings.data() + ringSize;
        int write[2] { writePositions[0], writePositions[1] };
        float previous[2] { previousOutputs[0], previousOutputs[1] };
        for (int i = 0; i < n; ++i)
        {
            first[i] = step (firstRing, write[0], previous[0], first[i]);
            second[i] = step (secondRing, write[1], previous[1], second[i]);
        }
        for (size_t c = 0; c < 2; ++c)
        {
            writePositions[c] = write[c];
            previousOutputs[c] = previous[c];
        }
    }

private:
    // One sample through one channel's ring and allpass.
    float step (float* ring, int& write, float& previous, float input) const noexcept
    {
        const int mask = ringSize - 1;
        ring[write] = input;
        const float v1 = ring[(write - delayInt) & mask];
        const float v2 = ring[(write - delayInt - 1) & mask];
        const float output = delayFrac == 0 ? v1 : v2 + alpha * (v1 - previous);
        previous = output;
        write = (write + 1) & mask;
        return output;
    }

    int maximumDelay = 3;
    int numChannels = 0;
    int ringSize = 0;
    float delay = 0.0f, delayFrac = 0.0f, alpha = 1.0f;
    int delayInt = 0;
    std::vector<float> rings;
    std::vector<int> writePositions;
    std::vector<float> previousOutputs;
};
} // namespace velmor
