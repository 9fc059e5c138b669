#pragma once

// One whole plug-in instance (chain in its block frame) timed as a host runs
// it: a programme of 64 blocks played in a loop, after 40 blocks that get it
// past its first blocks and any warm-up. The counter "audio_s" is the audio
// time played, so CPU time per second of audio = real time / audio_s and
// instances per core = audio_s / real time.

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace velmor::bench
{
// fill (buffer, offset): the programme's samples from offset on;
// run (buffer): one block through the instance.
template <typename Fill, typename Run>
void timeInstance (benchmark::State& state, double rate, int block, Fill&& fill, Run&& run)
{
    constexpr int numBlocks = 64;
    std::vector<juce::AudioBuffer<float>> programme (numBlocks, juce::AudioBuffer<float> (2, block));
    for (int b = 0; b < numBlocks; ++b)
        fill (programme[static_cast<size_t> (b)], static_cast<long> (b) * block);
    juce::AudioBuffer<float> work (2, block);

    for (int b = 0; b < 40; ++b)
    {
        work.makeCopyOf (programme[static_cast<size_t> (b % numBlocks)], true);
        run (work);
    }

    int b = 0;
    for (auto _ : state)
    {
        work.makeCopyOf (programme[static_cast<size_t> (b++ % numBlocks)], true);
        run (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    state.counters["audio_s"] = static_cast<double> (state.iterations()) * block / rate;
}
} // namespace velmor::bench
