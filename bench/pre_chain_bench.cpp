// One channel-strip instance as a host runs it: CPU time per second of audio
// and instances per core for every circuit at NORMAL and HIGH (stereo, 48 kHz,
// blocks of 512). Two extra modes print figures instead of timing:
//   --memory  resident memory added by one prepared instance (16 created)
//   --sound   per circuit: small-signal gain, THD at 1 kHz at default and
//             driven settings, output level difference between mix 0 and 100 %

#include "velmor/pre/chain/pre_block_frame.h"
#include "velmor/pre/chain/pre_chain.h"

#include "velmor/common/circuits.h"

#include "instance_bench.h"
#include "resident_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using velmor::bench::residentBytes;
using velmor::pre::PreBlockFrame;
using velmor::pre::PreChain;
using velmor::pre::PreParameterSnapshot;

namespace
{
constexpr double pi = 3.14159265358979323846;
// Indexed by the value given to the "model" parameter, so the benchmark's first argument and the
// sound table's loop index pick the caption directly.
constexpr const auto& circuitNames = velmor::circuitCaptions; // by place of the "model" choice

// Keeps the chain, its block frame and the parameter snapshot together; prepare must be called
// once before run, with the snapshot already holding the circuit and quality to be measured.
struct Instance
{
    PreChain chain;
    PreBlockFrame frame;
    PreParameterSnapshot parameters;

    void prepare (double rate, int block)
    {
        // The chain is prepared with the snapshot first, then handed to the frame's prepare.
        chain.prepare (rate, block, 2, parameters);
        frame.prepare (chain, true);
    }

    // Processes the stereo block in place, so callers read the result back from the same buffer.
    void run (juce::AudioBuffer<float>& block) { frame.process (block, false, chain, parameters, nullptr); }
};

// Fills the buffer with the programme from sample offset on, so blocks made separately join up.
// For example, block 3 of 512 starts at offset 1536, t = 0.032 s. The noise seed is the offset, so
// each block's noise is the same on every run.
void fillProgramme (juce::AudioBuffer<float>& buffer, double rate, long offset)
{
    std::mt19937 rng (static_cast<unsigned> (offset));
    std::normal_distribution<float> noise (0.0f, 0.03f);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (offset + i) / rate;
        buffer.setSample (0, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.0 * t) + 0.05 * std::sin (2.0 * pi * 2300.0 * t)) + noise (rng));
        buffer.setSample (1, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.7 * t) + 0.05 * std::sin (2.0 * pi * 1700.0 * t)) + noise (rng));
    }
}

void BM_ChannelStrip (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = std::make_unique<Instance>();
    // Both arguments go into the snapshot before prepare, which passes the snapshot to the chain.
    instance->parameters.model = static_cast<float> (state.range (0));
    instance->parameters.realtimeQuality = static_cast<float> (state.range (1));
    instance->prepare (rate, block);

    velmor::bench::timeInstance (
        state, rate, block, [&] (juce::AudioBuffer<float>& buffer, long offset) { fillProgramme (buffer, rate, offset); },
        [&] (juce::AudioBuffer<float>& work) { instance->run (work); });

    state.SetLabel (std::string (circuitNames[(size_t) state.range (0)]) + (state.range (1) == 0 ? " NORMAL" : " HIGH"));
}

void printMemory()
{
    // Two host set-ups: a common one, and a lower rate with a large block.
    const struct
    {
        double rate;
        int block;
    } cases[] { { 48000.0, 512 }, { 44100.0, 2048 } };

    for (const auto& c : cases)
    {
        // One first, so process-wide tables and code pages are not counted.
        {
            auto warm = std::make_unique<Instance>();
            warm->prepare (c.rate, c.block);
        }
        // Read after the warm-up instance is destroyed, so only the 16 instances below add to the
        // difference.
        const double before = residentBytes();
        std::vector<std::unique_ptr<Instance>> instances;
        juce::AudioBuffer<float> work (2, c.block);
        for (int i = 0; i < 16; ++i)
        {
            instances.push_back (std::make_unique<Instance>());
            instances.back()->prepare (c.rate, c.block);
            // Refilled each time because run overwrote the buffer in place on the previous
            // instance.
            fillProgramme (work, c.rate, 0);
            instances.back()->run (work); // touch what a block touches
        }
        const double after = residentBytes();
        // Example: 32 MiB more resident memory over 16 instances prints 2.0 MB per instance.
        std::printf ("%.1f kHz / %d: %.1f MB per prepared instance (16 instances, %.1f MB in all)\n", c.rate / 1000.0, c.block,
                     (after - before) / 16.0 / 1048576.0, (after - before) / 1048576.0);
    }
}

// Level of the tone at frequency (Hann-windowed projection) over the last
// count samples.
double toneLevel (const std::vector<float>& x, double frequency, double rate, size_t count)
{
    // count must not exceed x.size(), or first wraps around.
    const size_t first = x.size() - count;
    std::complex<double> sum;
    double weight = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (count));
        // The phase uses the absolute sample index, matching renderSine's time base.
        sum += hann * static_cast<double> (x[first + i]) * std::polar (1.0, -2.0 * pi * frequency * static_cast<double> (first + i) / rate);
        weight += hann;
    }
    // Dividing by the window's sum and doubling returns a sine's amplitude, since a real sine of
    // amplitude A projects to A/2 at its frequency.
    return 2.0 * std::abs (sum) / weight;
}

std::vector<float> renderSine (PreParameterSnapshot parameters, double amplitude, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = std::make_unique<Instance>();
    instance->parameters = parameters;
    instance->prepare (rate, block);
    // Rounded down to whole blocks: one second at 48 kHz gives 93 blocks, 47616 samples.
    const auto total = static_cast<long> (seconds * rate) / block * block;
    std::vector<float> out (static_cast<size_t> (total));
    juce::AudioBuffer<float> work (2, block);
    for (long pos = 0; pos < total; pos += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto v = static_cast<float> (amplitude * std::sin (2.0 * pi * 1000.0 * static_cast<double> (pos + i) / rate));
            work.setSample (0, i, v);
            work.setSample (1, i, v);
        }
        instance->run (work);
        // Only the left channel is kept; both inputs carry the same tone.
        std::copy_n (work.getReadPointer (0), block, out.begin() + pos);
    }
    return out;
}

double thdPercent (const std::vector<float>& out)
{
    // The last half second, 24000 of the 47616 rendered samples, so the start of the render is
    // left out of the analysis.
    constexpr size_t count = 24000;
    const double fundamental = toneLevel (out, 1000.0, 48000.0, count);
    double harmonics = 0.0;
    // Harmonics 2 to 20 reach 20 kHz, below the 24 kHz Nyquist limit.
    for (int h = 2; h <= 20; ++h)
        harmonics += std::pow (toneLevel (out, 1000.0 * h, 48000.0, count), 2.0);
    return 100.0 * std::sqrt (harmonics) / fundamental;
}

void printSoundTable()
{
    std::printf ("| circuit | small-signal gain (1 kHz, -40 dBFS) | THD default (1 kHz, -12 dBFS) | THD driven (input +18 dB, headroom 6 dB) | mix 100 %% minus mix 0 %% |\n");
    std::printf ("|---|---|---|---|---|\n");
    for (int circuit = 0; circuit < velmor::numCircuits; ++circuit)
    {
        PreParameterSnapshot defaults;
        defaults.model = static_cast<float> (circuit);

        // 0.01 is -40 dBFS; the output level over the input level gives the gain in dB.
        const double small = 0.01;
        const double gain = 20.0 * std::log10 (toneLevel (renderSine (defaults, small, 1.0), 1000.0, 48000.0, 24000) / small);
        const auto atDefault = renderSine (defaults, 0.25, 1.0);
        PreParameterSnapshot driven = defaults;
        // Input pushed up 18 dB and headroom set to 6 dB; the tone itself stays at 0.25.
        driven.inputDb = 18.0f;
        driven.headroomDb = 6.0f;
        const auto atDriven = renderSine (driven, 0.25, 1.0);
        PreParameterSnapshot dry = defaults;
        // Mix 0 gives the reference level that the default mix is compared against in the last
        // column.
        dry.mixPercent = 0.0f;
        const double wetLevel = toneLevel (atDefault, 1000.0, 48000.0, 24000);
        const double dryLevel = toneLevel (renderSine (dry, 0.25, 1.0), 1000.0, 48000.0, 24000);

        std::printf ("| %s | %+.2f dB | %.3f %% | %.2f %% | %+.2f dB |\n", circuitNames[circuit], gain, thdPercent (atDefault),
                     thdPercent (atDriven), 20.0 * std::log10 (wetLevel / dryLevel));
    }
}
} // namespace

// Every circuit at realtimeQuality 0 (NORMAL) and 1 (HIGH), so twice numCircuits runs.
BENCHMARK (BM_ChannelStrip)->ArgsProduct ({ benchmark::CreateDenseRange (0, velmor::numCircuits - 1, 1), { 0, 1 } })->ArgNames ({ "circuit", "high" })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // These flags are checked before the benchmark library sees the arguments; the first one found
    // runs, and no timing follows.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--memory") == 0)
        {
            printMemory();
            return 0;
        }
        if (std::strcmp (argv[i], "--sound") == 0)
        {
            printSoundTable();
            return 0;
        }
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
