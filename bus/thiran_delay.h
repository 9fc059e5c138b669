#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::bus
{
// A fixed fractional delay by a first-order Thiran all-pass: what
// juce::dsp::DelayLine<float, Thiran> gives for a delay set once (the same
// arithmetic, so the same bits), without its per-sample ring buffer, modulo
// and calls. Delays from 0 to 2.618 samples; as in JUCE, a fraction below
// 0.618 is made up to 1.618 with one whole sample less (the all-pass is well
// behaved from 0.618 to 1.618), and a whole delay passes whole samples.
class ThiranDelay
{
public:
    // Message thread: state for this many channels, cleared.
    void prepare (int numChannels)
    {
        channels.assign (static_cast<size_t> (std::max (1, numChannels)), {});
    }

    void setDelay (float delay) noexcept
    {
        delay = std::clamp (delay, 0.0f, 2.618f);
        whole = static_cast<int> (std::floor (delay));
        fraction = delay - static_cast<float> (whole);

        if (fraction < 0.618f && whole >= 1)
        {
            fraction++;
            whole--;
        }

        alpha = (1 - fraction) / (1 + fraction);
    }

    void reset() noexcept { std::fill (channels.begin(), channels.end(), ChannelState {}); }

    // n samples of one channel in place.
    void process (int channel, float* samples, int n) noexcept
    {
        if (channel < 0 || static_cast<size_t> (channel) >= channels.size())
            return;

        auto& s = channels[static_cast<size_t> (channel)];
        for (int i = 0; i < n; ++i)
            samples[i] = step (s, samples[i]);
    }

    // n samples of channels 0 and 1 in place, side by side: each channel's
    // recurrence hides the other's latency.
    void processPair (float* first, float* second, int n) noexcept
    {
        if (channels.size() < 2)
            return;

        auto& s0 = channels[0];
        auto& s1 = channels[1];
        for (int i = 0; i < n; ++i)
        {
            first[i] = step (s0, first[i]);
            second[i] = step (s1, second[i]);
        }
    }

private:
    struct ChannelState
    {
        float previous1 = 0.0f, previous2 = 0.0f; // the last two inputs
        float output = 0.0f;                      // the all-pass's last output
    };

    float step (ChannelState& s, float x) const noexcept
    {
        // The input whole samples back, and the one before it.
        const float value1 = whole == 0 ? x : s.previous1;
        const float value2 = whole == 0 ? s.previous1 : s.previous2;
        const float output = fraction == 0 ? value1 : value2 + alpha * (value1 - s.output);

        s.output = output;
        s.previous2 = s.previous1;
        s.previous1 = x;
        return output;
    }

    int whole = 0;
    float fraction = 0.0f, alpha = 1.0f;
    std::vector<ChannelState> channels;
};
} // namespace velmor::bus
