// One mix-bus instance as a host runs it: CPU time per second of audio and
// instances per core in ECO, NORMAL and HIGH (stereo, 48 kHz, blocks of 512,
// default settings with breathe SOFT). With --memory it prints the resident
// memory one prepared instance adds instead.

#include "velmor/bus/chain/bus_block_frame.h"
#include "velmor/bus/chain/bus_chain.h"

#include "instance_bench.h"
#include "resident_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using velmor::bus::BusBlockFrame;
using velmor::bus::BusChain;
using velmor::bus::BusParameterSnapshot;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr int block = 512;

// Bundles what one mix-bus instance needs. prepare must run before run, and the chain is prepared
// before the frame because the frame's prepare takes the prepared chain.
struct Instance
{
    BusChain chain;
    BusBlockFrame frame;
    BusParameterSnapshot parameters;

    void prepare()
    {
        // Set before chain.prepare, so the prepared chain starts from this breathe value.
        parameters.breathe = 1.0f;
        chain.prepare (rate, block, 2, parameters);
        frame.prepare (chain, true);
    }

    void run (juce::AudioBuffer<float>& audio) { frame.process (audio, false, chain, parameters, nullptr); }
};

void fillProgramme (juce::AudioBuffer<float>& buffer, long offset)
{
    // Seeding from the offset makes every call with the same offset produce the same noise, so
    // each instance and run sees identical programme.
    std::mt19937 rng (static_cast<unsigned> (offset));
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (offset + i) / rate;
        buffer.setSample (0, i, static_cast<float> (0.25 * std::sin (2.0 * pi * 60.0 * t) + 0.05 * std::sin (2.0 * pi * 3100.0 * t)) + noise (rng));
        buffer.setSample (1, i, static_cast<float> (0.25 * std::sin (2.0 * pi * 60.5 * t) + 0.05 * std::sin (2.0 * pi * 2300.0 * t)) + noise (rng));
    }
}

void BM_MixBus (benchmark::State& state)
{
    auto instance = std::make_unique<Instance>();
    // The argument 0, 1 or 2 becomes the quality value before prepare and also indexes the label
    // names below.
    instance->parameters.realtimeQuality = static_cast<float> (state.range (0));
    instance->prepare();

    velmor::bench::timeInstance (state, rate, block, fillProgramme, [&] (juce::AudioBuffer<float>& work) { instance->run (work); });

    const char* const names[] { "ECO", "NORMAL", "HIGH" };
    state.SetLabel (names[state.range (0)]);
}

BENCHMARK (BM_MixBus)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void printMemory()
{
    // One first, so process-wide tables and code pages are not counted.
    {
        Instance warm;
        warm.prepare();
    }
    const double before = velmor::bench::residentBytes();
    std::vector<std::unique_ptr<Instance>> instances;
    juce::AudioBuffer<float> work (2, block);
    // Each instance is prepared and runs one block, so memory first touched while processing is
    // counted too. work is refilled each time because run processes it in place.
    for (int i = 0; i < 16; ++i)
    {
        instances.push_back (std::make_unique<Instance>());
        instances.back()->prepare();
        fillProgramme (work, 0);
        instances.back()->run (work);
    }
    const double after = velmor::bench::residentBytes();
    // Divides the growth by 16 and by 1048576 bytes per MB: a 160 MB rise prints 10.0 MB per
    // instance.
    std::printf ("48 kHz / 512: %.1f MB per prepared instance (16 instances, %.1f MB in all)\n",
                 (after - before) / 16.0 / 1048576.0, (after - before) / 1048576.0);
}
} // namespace

int main (int argc, char** argv)
{
    // --memory is looked for before benchmark::Initialize, so the benchmark library never sees it
    // as an unknown flag; any other unknown flag makes main return 1.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--memory") == 0)
        {
            printMemory();
            return 0;
        }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
