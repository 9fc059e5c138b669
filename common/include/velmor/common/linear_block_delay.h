#pragma once

// A delay line with linear interpolation that delays a whole block of one
// channel per call. Each sample is what JUCE's DelayLine<float, Linear> gives
// for the same delay when a sample is pushed and popped at a time
// (v1 + frac * (v2 - v1), with v1 the sample delayInt back and v2 the one
// before it), without that line's per-sample call and modulo.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor
{
class LinearBlockDelay
{
public:
    explicit LinearBlockDelay (int maximumDelayInSamples) : maximumDelay (std::max (0, maximumDelayInSamples)) {}

    int getMaximumDelayInSamples() const noexcept { return maximumDelay; }

    // Message thread: one ring per channel being prepared, cleared; the delay
    // stays as set.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        numChannels = std::max (1, static_cast<int> (spec.numChannels));
        ringSize = maximumDelay + 2 + chunk;
        rings.assign (static_cast<size_t> (numChannels * ringSize), 0.0f);
        writePositions.assign (static_cast<size_t> (numChannels), 0);
    }

    // Limited to 0..the maximum, as JUCE's line limits it.
    void setDelay (float samples) noexcept
    {
        delay = std::clamp (samples, 0.0f, static_cast<float> (maximumDelay));
        delayInt = static_cast<int> (std::floor (delay));
        delayFrac = delay - static_cast<float> (delayInt);
    }

    float getDelay() const noexcept { return delay; }

    // Audio thread: forgets every sample heard so far.
    void reset() noexcept
    {
        std::fill (rings.begin(), rings.end(), 0.0f);
        std::fill (writePositions.begin(), writePositions.end(), 0);
    }

    // Audio thread: delays n samples of one channel in place.
    void process (int channel, float* samples, int n) noexcept
    {
        if (channel < 0 || channel >= numChannels)
            return;

        float* ring = rings.data() + static_cast<size_t> (channel) * static_cast<size_t> (ringSize);
        int& write = writePositions[static_cast<size_t> (channel)];

        for (int done = 0; done < n;)
        {
            // A chunk is written whole before any of it is read; the ring
            // keeps every sample the chunk's reads reach back to.
            const int count = std::min (chunk, n - done);
            float* block = samples + done;

            const int first = std::min (count, ringSize - write);
            std::copy (block, block + first, ring + write);
            std::copy (block + first, block + count, ring);

            // v1 of the chunk's first sample, and v2 one sample earlier.
            int newer = write - delayInt;
            if (newer < 0)
                newer += ringSize;

            for (int i = 0; i < count;)
            {
                const int older = newer == 0 ? ringSize - 1 : newer - 1;
                const int run = std::min ({ count - i, ringSize - newer, ringSize - older });
                const float* v1 = ring + newer;
                const float* v2 = ring + older;
                const float frac = delayFrac;
                for (int j = 0; j < run; ++j)
                    block[i + j] = v1[j] + frac * (v2[j] - v1[j]);
                i += run;
                newer += run;
                if (newer >= ringSize)
                    newer -= ringSize;
            }

            write += count;
            if (write >= ringSize)
                write -= ringSize;
            done += count;
        }
    }

private:
    static constexpr int chunk = 256;

    int maximumDelay = 0;
    int numChannels = 0;
    int ringSize = 0;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
    std::vector<float> rings;
    std::vector<int> writePositions;
};
} // namespace velmor
