/*
 * Gives the conformance tests a host's side of a session. prepare sets the main buses and calls
 * prepareToPlay; then programme's signal plays either through render, on the caller's thread, or
 * on BackgroundPlayer's own thread. dispatchMessagesUntil pumps the message thread in 10 ms
 * slices, and both waitForLatency and waitForBlocks wait through it. The comparison helpers read
 * Signals indexed [channel][sample], as render returns them.
 */
#include "conformance/conformance_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace velmor::conformance
{
std::unique_ptr<juce::AudioPluginInstance> ConformanceTest::createInstance (double rate, int block)
{
    return loader.createInstance (rate, block);
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

::testing::AssertionResult prepare (juce::AudioPluginInstance& instance, double rate, int block, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    // The && short-circuits, so an instance already in the wanted layout is never asked to set it
    // again; canonicalChannelSet (2) is stereo.
    if (instance.getBusesLayout() != layoutOf (set, set) && ! instance.setBusesLayout (layoutOf (set, set)))
        return ::testing::AssertionFailure() << channels << " channels in and out refused";
    instance.prepareToPlay (rate, block);
    return ::testing::AssertionSuccess();
}

bool dispatchMessagesUntil (const std::function<bool()>& condition)
{
    // A bound for a loaded machine, not a requirement: the condition is
    // normally met within a few milliseconds.
    constexpr int boundMs = 60000;
    for (int waited = 0; waited < boundMs; waited += 10)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}

int waitForLatency (juce::AudioPluginInstance& instance, int expected)
{
    dispatchMessagesUntil ([&] { return instance.getLatencySamples() == expected; });
    return instance.getLatencySamples();
}

Signal programme (int channels, int length, double rate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.25);
        // beat restarts every 0.25 s; the thump is a sine whose pitch falls from 130 Hz (50 + 80
        // at beat 0) towards 50 Hz while its level decays.
        const double kick = std::exp (-beat * 30.0) * std::sin (twoPi * (50.0 + 80.0 * std::exp (-beat * 40.0)) * beat);
        const double chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t));
        // Noise plays in the last 0.1 s of each 0.5 s, and is only drawn then, separately for each
        // channel.
        const bool burst = std::fmod (t, 0.5) > 0.4;
        for (int c = 0; c < channels; ++c)
        {
            const float hiss = burst ? 0.15f * noise (random) : 0.0f;
            signal[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (0.3 * kick + chord * (c == 0 ? 1.0 : 0.8)) + hiss;
        }
    }
    return signal;
}

Signal render (juce::AudioPluginInstance& instance, const Signal& input, const std::vector<int>& sizes,
               const std::function<void (long)>& before)
{
    const auto channels = static_cast<int> (input.size());
    const auto length = static_cast<long> (input[0].size());
    Signal output (input.size(), std::vector<float> (input[0].size()));
    // sizes must not be empty; the buffer is allocated once, at the largest block, and each block
    // is a view into it.
    const int largest = *std::max_element (sizes.begin(), sizes.end());
    juce::AudioBuffer<float> buffer (channels, std::max (largest, 1));
    juce::MidiBuffer midi;

    std::size_t turn = 0;
    for (long position = 0; position < length;)
    {
        // Sizes repeat in turn, and the last block is cut to what is left: 1000 samples in blocks
        // of 512 play as 512 then 488.
        const int n = static_cast<int> (std::min<long> (sizes[turn++ % sizes.size()], length - position));
        // before runs ahead of the copy and the processing, so a transport moved there is what
        // this block sees.
        if (before)
            before (position);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            std::copy_n (input[static_cast<size_t> (c)].begin() + position, n, block.getWritePointer (c));
        instance.processBlock (block, midi);
        midi.clear();
        for (int c = 0; c < channels; ++c)
            std::copy_n (block.getReadPointer (c), n, output[static_cast<size_t> (c)].begin() + position);
        position += n;
    }
    return output;
}

BackgroundPlayer::BackgroundPlayer (juce::AudioPluginInstance& instance, double rate, int block, Pace pace)
{
    // The thread holds instance by reference, so the instance must outlive the player, whose
    // destructor joins the thread.
    thread = std::thread ([this, &instance, rate, block, pace] {
        constexpr int cycle = 32;
        const auto input = programme (2, block * cycle, rate);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto started = std::chrono::steady_clock::now();
        const std::chrono::duration<double> blockDuration (block / rate);
        for (long b = 0; ! stop.load(); ++b)
        {
            // Sleeping until an absolute time keeps late blocks from pushing later ones back: at
            // 256 samples and 48 kHz, block b is due b × 5.33 ms after the start, and a player
            // already behind does not sleep.
            if (pace == Pace::realTime)
                std::this_thread::sleep_until (started + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration * b));
            for (int c = 0; c < 2; ++c)
                std::copy_n (input[static_cast<size_t> (c)].begin() + (b % cycle) * block, block, buffer.getWritePointer (c));
            instance.processBlock (buffer, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite.fetch_add (1);
            blocks.fetch_add (1);
        }
    });
}

BackgroundPlayer::~BackgroundPlayer()
{
    // The flag is read only between blocks, so destruction waits for the block in progress and, in
    // real time, its sleep.
    stop.store (true);
    thread.join();
}

bool BackgroundPlayer::waitForBlocks (long more)
{
    // The target is relative to the count at the call; returns false if the bound passes first.
    const long target = blocks.load() + more;
    return dispatchMessagesUntil ([&] { return blocks.load() >= target; });
}

long firstNonFinite (const Signal& signal)
{
    // Scans channel by channel, so the result is the first position in the first channel that has
    // one, not necessarily the earliest across channels.
    for (const auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            if (! std::isfinite (channel[i]))
                return static_cast<long> (i);
    return -1;
}

long firstDifference (const Signal& a, const Signal& b)
{
    long first = -1;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i] && (first < 0 || static_cast<long> (i) < first))
                first = static_cast<long> (i);
    return first;
}

double energy (const Signal& signal)
{
    double sum = 0.0;
    for (const auto& channel : signal)
        for (float x : channel)
            sum += static_cast<double> (x) * x;
    return sum;
}
} // namespace velmor::conformance
