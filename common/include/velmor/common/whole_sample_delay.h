#pragma once

// A delay by a whole number of samples, per channel, for aligning a signal
// with a stage's latency. The same samples as JUCE's interpolating delay line
// set to a whole delay, without its per-sample call and interpolation.

#include <algorithm>
#include <vector>

namespace velmor
{
class WholeSampleDelay
{
public:
    // Message thread: room for delays up to maximumDelay on each channel,
    // cleared, delay 0.
    void prepare (int channels, int maximumDelay)
    {
        numChannels = std::max (1, channels);
        length = std::max (0, maximumDelay) + 1;
        buffer.assign (static_cast<size_t> (numChannels * length), 0.0f);
        writePosition.assign (static_cast<size_t> (numChannels), 0);
        delay = 0;
    }

    // Limited to 0..the prepared maximum; the samples already held stay.
    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, length - 1); }
    int getDelay() const noexcept { return delay; }

    // Audio thread: forgets every sample heard so far.
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        std::fill (writePosition.begin(), writePosition.end(), 0);
    }

    // Delays n samples of one channel in place.
    void process (int channel, float* samples, int n) noexcept
    {
        if (channel < 0 || channel >= numChannels)
            return;

        float* line = buffer.data() + static_cast<size_t> (channel) * static_cast<size_t> (length);
        int write = writePosition[static_cast<size_t> (channel)];
        int read = write - delay;
        if (read < 0)
            read += length;

        // In runs that wrap neither position. Behind the write position, a
        // cell a run reads was written delay steps earlier (if in the run):
        // the run is written in, then read out. Ahead of it, a cell the run
        // both reads and writes is read first: the run is read out into a
        // scratch piece, written in, and then handed over.
        for (int done = 0; done < n;)
        {
            int count = std::min ({ n - done, length - write, length - read });

            if (read <= write)
            {
                std::copy (samples + done, samples + done + count, line + write);
                std::copy (line + read, line + read + count, samples + done);
            }
            else
            {
                count = std::min (count, scratchLength);
                std::copy (line + read, line + read + count, scratch);
                std::copy (samples + done, samples + done + count, line + write);
                std::copy (scratch, scratch + count, samples + done);
            }

            done += count;
            write = write + count == length ? 0 : write + count;
            read = read + count == length ? 0 : read + count;
        }

        writePosition[static_cast<size_t> (channel)] = write;
    }

private:
    static constexpr int scratchLength = 256;

    float scratch[scratchLength];
    std::vector<float> buffer;
    std::vector<int> writePosition;
    int numChannels = 0;
    int length = 1;
    int delay = 0;
};
} // namespace velmor
