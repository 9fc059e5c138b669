/*
 * Runs a session's channel strips and mix bus block by block in this process and measures each
 * pass. prepare puts every instance into realtime or offline mode at the session's rate and block
 * size, then waits until their reported latencies stop changing. render plays a stopped pre-roll
 * of silence and reads the latencies once more. It then delays each strip so all of them line up
 * with the slowest, sums them into the bus, and copies the bus output into the mix shifted back by
 * the whole compensation. Every processBlock call is timed, and the bus loudness and the console
 * view go into the PassResult. The transport is installed as the play head of every instance on
 * construction and removed on destruction, so the instances must outlive the renderer.
 */
#include "session_renderer.h"

#include "block_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmor::session
{
namespace
{
constexpr double tailSeconds = 1.0;    // kept after the song: the bus's response and the strips' release

// A fixed delay per channel: the host's delay compensation of one strip.
class CompensationDelay
{
public:
    // The ring holds at least one sample, so a zero delay still builds a valid buffer; process
    // then returns at once.
    CompensationDelay (int channels, int delaySamples)
        : delay (delaySamples), ring (channels, std::max (1, delaySamples))
    {
        ring.clear();
    }

    // Swaps each input sample with the one stored delay samples earlier. The buffer comes out
    // delayed, and the ring keeps the newest samples. With a delay of 3, the first three outputs
    // are the ring's cleared zeros and the fourth is input sample 0. n must not exceed the
    // buffer's sample count.
    void process (juce::AudioBuffer<float>& buffer, int n) noexcept
    {
        if (delay == 0)
            return;

        int position = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            auto* line = ring.getWritePointer (ch);
            // Every channel starts from the same shared index and advances n places, so the value
            // left after the last channel is the next block's start.
            position = writeIndex;

            for (int i = 0; i < n; ++i)
            {
                std::swap (samples[i], line[position]);
                position = position + 1 == delay ? 0 : position + 1;
            }
        }

        writeIndex = position;
    }

private:
    int delay;
    juce::AudioBuffer<float> ring;
    int writeIndex = 0;
};

// Times one processBlock call as a share of the block's duration.
double timedProcess (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double blockSeconds)
{
    // Example: 512 samples at 48000 Hz last about 10.67 ms, so a call taking 1.07 ms gives about
    // 0.1.
    const double start = blockClockSeconds();
    instance.processBlock (buffer, midi);
    return (blockClockSeconds() - start) / blockSeconds;
}
} // namespace

double InstanceLoad::median() const
{
    if (shares.empty())
        return 0.0;

    // The copy leaves shares in block order. For an even count the upper of the two middle values
    // is taken: with 4 shares, index 2 after the partial sort.
    auto sorted = shares;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 2);
    std::nth_element (sorted.begin(), middle, sorted.end());
    return *middle;
}

double InstanceLoad::worst() const
{
    return shares.empty() ? 0.0 : *std::max_element (shares.begin(), shares.end());
}

SessionRenderer::SessionRenderer (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& stripInstances,
                                  juce::AudioPluginInstance& busInstance, double rate, int block, std::uint64_t console,
                                  double preRoll)
    : strips (stripInstances), bus (busInstance), sampleRate (rate), blockSize (block), consoleId (console), preRollSeconds (preRoll)
{
    // Every instance reads its position and play state from this renderer's transport.
    for (auto& strip : strips)
        strip->setPlayHead (&transport);
    bus.setPlayHead (&transport);
}

SessionRenderer::~SessionRenderer()
{
    // Cleared because the transport is a member and dies with the renderer.
    for (auto& strip : strips)
        strip->setPlayHead (nullptr);
    bus.setPlayHead (nullptr);
}

void SessionRenderer::prepare (bool offlineBounce)
{
    offline = offlineBounce;

    auto prepareOne = [this] (juce::AudioPluginInstance& instance)
    {
        // Releasing first lets a second prepare call, for the other mode, prepare the instances
        // afresh.
        instance.releaseResources();
        instance.setNonRealtime (offline);
        instance.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    };

    for (auto& strip : strips)
        prepareOne (*strip);

    prepareOne (bus);
    waitForSettledLatencies();
}

std::vector<int> SessionRenderer::readLatencies() const
{
    std::vector<int> latencies;

    // Strips come first in their order and the bus comes last; render relies on the bus being the
    // final entry.
    for (const auto& strip : strips)
        latencies.push_back (strip->getLatencySamples());

    latencies.push_back (bus.getLatencySamples());
    return latencies;
}

void SessionRenderer::waitForSettledLatencies() const
{
    // A VST3 plug-in announces a new latency through the host's component
    // handler, which JUCE delivers on this (the host's) message thread: let
    // those messages through until nothing has changed for a while.
    using clock = std::chrono::steady_clock;
    // The loop ends once 500 ms pass with no change, or at the 10 s deadline, whichever comes
    // first. Each turn pumps messages for 20 ms and then reads the latencies again.
    const auto deadline = clock::now() + std::chrono::seconds (10);
    auto last = readLatencies();
    auto unchangedSince = clock::now();

    while (clock::now() < deadline && clock::now() - unchangedSince < std::chrono::milliseconds (500))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        if (const auto now = readLatencies(); now != last)
        {
            last = now;
            unchangedSince = clock::now();
        }
    }
}

void SessionRenderer::playPreRoll()
{
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    // Rounded up to whole blocks: 1 s at 44100 Hz with blocks of 512 gives 86.13, so 87 blocks.
    const auto blocks = static_cast<int> (std::ceil (preRollSeconds * sampleRate / blockSize));
    transport.stopAt (0);

    for (int b = 0; b < blocks; ++b)
    {
        for (auto& strip : strips)
        {
            // Cleared before every call because processBlock writes in place. The strips' outputs
            // are not summed, so the bus gets its own silence.
            silence.clear();
            strip->processBlock (silence, midi);
        }

        silence.clear();
        bus.processBlock (silence, midi);

        // A latency change announced late still reaches the host before
        // the compensation is set.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

PassResult SessionRenderer::render (const std::vector<SessionTrack>& tracks, const std::function<void (double)>& progress)
{
    PassResult result;
    result.offline = offline;

    playPreRoll();
    // Read after the pre-roll, so late latency reports count toward this pass.
    const auto latencies = readLatencies();
    result.stripLatencies.assign (latencies.begin(), latencies.end() - 1);
    result.busLatency = latencies.back();
    const int largestStrip = result.stripLatencies.empty() ? 0 : *std::max_element (result.stripLatencies.begin(), result.stripLatencies.end());
    // Example: strips reporting 64 and 0 and a bus reporting 128 give a compensation of 192.
    result.compensation = largestStrip + result.busLatency;

    int songLength = 0;

    for (const auto& track : tracks)
        songLength = std::max (songLength, track.audio.getNumSamples());

    const int tail = static_cast<int> (std::lround (tailSeconds * sampleRate));
    const int mixLength = songLength + tail;
    // The loop runs compensation samples past the mix so that its last sample emerges from the
    // delayed chain.
    const int total = mixLength + result.compensation;

    result.mix.setSize (2, mixLength);
    result.mix.clear();
    result.stripLoads.resize (strips.size());

    std::vector<CompensationDelay> delays;
    std::vector<juce::AudioBuffer<float>> stripBuffers;

    for (std::size_t s = 0; s < strips.size(); ++s)
    {
        // Each strip is delayed by the largest latency minus its own. With 64 and 0, the first
        // gets no delay and the second gets 64, so both reach the bus aligned.
        delays.emplace_back (2, largestStrip - result.stripLatencies[s]);
        stripBuffers.emplace_back (2, blockSize);
    }

    juce::AudioBuffer<float> busBuffer (2, blockSize);
    juce::MidiBuffer midi;
    BusLoudnessReader loudness;
    loudness.prepare (sampleRate);

    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min (blockSize, total - position);
        const double blockSeconds = n / sampleRate;
        transport.playAt (position);
        // Wraps the preallocated buffers with only n samples, which covers the shorter final block
        // without allocating.
        juce::AudioBuffer<float> busBlock (busBuffer.getArrayOfWritePointers(), 2, n);
        busBlock.clear();

        for (std::size_t s = 0; s < strips.size(); ++s)
        {
            juce::AudioBuffer<float> block (stripBuffers[s].getArrayOfWritePointers(), 2, n);
            block.clear();
            // tracks must have at least as many entries as there are strips.
            const auto& source = tracks[s].audio;

            // Past a track's end the strip is fed silence, so its tail and release still play.
            if (position < source.getNumSamples())
            {
                const int count = std::min (n, source.getNumSamples() - position);

                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, source, ch, position, count);
            }

            result.stripLoads[s].shares.push_back (timedProcess (*strips[s], block, midi, blockSeconds));

            delays[s].process (block, n);

            for (int ch = 0; ch < 2; ++ch)
                busBlock.addFrom (ch, 0, block, ch, 0, n);
        }

        result.busLoad.shares.push_back (timedProcess (bus, busBlock, midi, blockSeconds));
        loudness.read (busBlock, n);

        // The session's output lags its input by the whole compensation.
        const int outFrom = std::max (position, result.compensation);
        const int outTo = std::min (position + n, result.compensation + mixLength);

        for (int ch = 0; ch < 2 && outTo > outFrom; ++ch)
            result.mix.copyFrom (ch, outFrom - result.compensation, busBlock, ch, outFrom - position, outTo - outFrom);

        if (progress)
            progress (static_cast<double> (position + n) / total);
    }

    // The console view is read once, right after the last block.
    result.console = watchConsole (consoleId);
    result.loudness = loudness.getReadings();
    return result;
}
} // namespace velmor::session
