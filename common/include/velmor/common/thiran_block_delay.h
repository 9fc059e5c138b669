#pragma once

// A delay line with first-order Thiran (allpass) interpolation that delays a
// whole block of one channel per call. Each sample is what JUCE's
// DelayLine<float, Thiran> gives for the same delay when a sample is pushed
// and popped at a time (the same delay split, the same coefficient, the same
// v2 + alpha * (v1 - previous output)), without that line's per-sample call
// and modulo.

#include "velmor/common/thiran_step.h"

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

        ThiranChannel line = takeChannel (channel);
        const ThiranDelaySplit delaySplit = split();
        for (int i = 0; i < n; ++i)
            samples[i] = thiranStep (delaySplit, line, samples[i]);
        keepChannel (channel, line);
    }

    // Audio thread: delays n samples of channels 0 and 1 in place, the same
    // samples as two calls of process; the two channels' recurrences run side
    // by side, so each overlaps the other's wait.
    void processPair (float* first, float* second, int n) noexcept
    {
        if (numChannels < 2)
            return;

        ThiranChannel lines[2] { takeChannel (0), takeChannel (1) };
        const ThiranDelaySplit delaySplit = split();
        for (int i = 0; i < n; ++i)
        {
            first[i] = thiranStep (delaySplit, lines[0], first[i]);
            second[i] = thiranStep (delaySplit, lines[1], second[i]);
        }
        keepChannel (0, lines[0]);
        keepChannel (1, lines[1]);
    }

    // Audio thread: for a loop of the caller's own that runs the steps
    // (thiranStep) itself: a prepared channel's ring and allpass state, to be
    // handed back with keepChannel, and the delay they make.
    ThiranChannel takeChannel (int channel) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        return { rings.data() + c * static_cast<size_t> (ringSize), writePositions[c], previousOutputs[c] };
    }
    void keepChannel (int channel, const ThiranChannel& line) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        writePositions[c] = line.write;
        previousOutputs[c] = line.previous;
    }
    ThiranDelaySplit split() const noexcept { return { ringSize - 1, delayInt, delayFrac, alpha }; }

private:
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
