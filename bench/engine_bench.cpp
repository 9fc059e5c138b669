// Throughput of the general WaveNet and of the fixed-shape fast WaveNet on the
// shape of the embedded preamp models, measured against the machine's
// single-core fused multiply-add peak.
#include "velmor/engine/model_loading.h"
#include "engine/test_hooks/a2_documents.h"
#include "engine/test_hooks/a2_model_paths.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
constexpr int blockSize = 512;
constexpr int headTaps = 16;
using nam::test::a2KernelSizes;

// Multiply-adds one sample costs: rechannel, then per layer the dilated
// convolution, the input mixin and the 1x1, then the head.
long macsPerSample (int channels = 8)
{
    // Starts with the channels-wide rechannel. Each layer then adds c x c x k for the dilated
    // convolution, c for the input mixin and c x c for the 1x1: with 8 channels, a kernel of 3
    // costs 192 + 8 + 64 = 264 per layer.
    long macs = channels;
    for (int k : a2KernelSizes)
        macs += static_cast<long> (channels) * channels * k + channels + channels * channels;
    // The head reads headTaps taps of every channel: 16 x 8 = 128 for 8 channels.
    return macs + headTaps * channels;
}

// A document of the embedded models' fixed shape with random weights.
json preampShapedDocument (int channels = 8, int sampleRate = 48000)
{
    // Any rate other than 48000 builds the 96 kHz document. The fixed seed gives every run the
    // same weights, so results compare across runs.
    const auto rate = sampleRate == 48000 ? nam::test::A2Rate::k48 : nam::test::A2Rate::k96;
    return nam::test::a2WaveNetDocument (channels, rate, 1234);
}

void BM_GeneralWaveNet48kShape (benchmark::State& state)
{
    // Built through the general WaveNet parser on purpose: this measures the
    // general model on the preamp shape, whatever builder loading would pick.
    auto model = nam::test::makeGeneralWaveNet (preampShapedDocument());
    model->reset (48000.0, blockSize);

    std::vector<float> input (blockSize), output (blockSize);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& x : input)
        x = dist (rng);
    float* in[] = { input.data() };
    float* out[] = { output.data() };

    for (auto _ : state)
    {
        model->process (in, out, blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    // Counters marked kIsRate are divided by the run's measured time, so MAC/s turns the
    // per-sample count into multiply-adds per second, and x realtime@48k gives seconds of 48 kHz
    // audio per second.
    const double samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["MAC/s"] = benchmark::Counter (samples * static_cast<double> (macsPerSample()), benchmark::Counter::kIsRate);
    state.counters["x realtime@48k"] = benchmark::Counter (samples / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_GeneralWaveNet48kShape)->Unit (benchmark::kMicrosecond);

// One model, one block size: samples per second and multiply-adds per second.
void runModel (benchmark::State& state, nam::DSP& model, int channels, int block)
{
    // Resets the model at its own sample rate for the block size under test. The input is filled
    // once, and the same block is processed on every iteration.
    model.reset (model.getExpectedSampleRate(), block);

    std::vector<float> input (static_cast<size_t> (block)), output (static_cast<size_t> (block));
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& x : input)
        x = dist (rng);
    float* in[] = { input.data() };
    float* out[] = { output.data() };

    for (auto _ : state)
    {
        model.process (in, out, block);
        benchmark::DoNotOptimize (output.data());
    }
    const double samples = static_cast<double> (state.iterations()) * block;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["MAC/s"] = benchmark::Counter (samples * static_cast<double> (macsPerSample (channels)), benchmark::Counter::kIsRate);
}

// The fast WaveNet as loading builds it. Arguments: channels, sample rate, block.
void BM_A2Fast (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const int rate = static_cast<int> (state.range (1));
    const int block = static_cast<int> (state.range (2));
    auto model = nam::load_model (preampShapedDocument (channels, rate));
    // If loading did not pick the fast model, the run is marked as an error instead of timing the
    // wrong model; the reporter drops errored runs.
    if (! nam::test::isFastA2Model (*model))
    {
        state.SkipWithError ("the document was not built by the fast path");
        return;
    }
    runModel (state, *model, channels, block);
}
// ArgsProduct registers all 8 combinations, named like BM_A2Fast/ch:8/rate:48000/block:64, which
// is the form printFastPathSummary rebuilds to look results up.
BENCHMARK (BM_A2Fast)
    ->ArgNames ({ "ch", "rate", "block" })
    ->ArgsProduct ({ { 8, 3 }, { 48000, 96000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

// The general WaveNet on the fast path's 8-channel documents.
void BM_A2General (benchmark::State& state)
{
    const int rate = static_cast<int> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    auto model = nam::test::makeGeneralWaveNet (preampShapedDocument (8, rate));
    runModel (state, *model, 8, block);
}
// Four runs, always at 8 channels, named like BM_A2General/rate:48000/block:64 for the summary's
// fast/general ratio.
BENCHMARK (BM_A2General)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

// Independent chains of 8-wide fused multiply-adds: enough of them to cover
// the FMA latency on two pipes, so the loop runs at the core's peak.
__attribute__ ((target ("avx2,fma"))) void BM_SingleCoreFmaPeak (benchmark::State& state)
{
    // Twelve accumulators give twelve independent dependency chains per inner pass.
    constexpr int chains = 12;
    constexpr int iterations = 1 << 16;
    __m256 acc[chains];
    for (int c = 0; c < chains; ++c)
        acc[c] = _mm256_set1_ps (0.001f * static_cast<float> (c));
    // With a just under 1 and b tiny, each accumulator tends to b / (1 - a), about 0.1, so the
    // values stay finite and normal however long the loop runs.
    const __m256 a = _mm256_set1_ps (0.999999f);
    const __m256 b = _mm256_set1_ps (1.0e-7f);

    for (auto _ : state)
    {
        for (int i = 0; i < iterations; ++i)
            for (int c = 0; c < chains; ++c)
                acc[c] = _mm256_fmadd_ps (acc[c], a, b);
        for (int c = 0; c < chains; ++c)
            benchmark::DoNotOptimize (acc[c]);
    }
    // Each lane of each FMA counts as one multiply-add: one benchmark iteration is 65536 x 12 x 8
    // = 6291456.
    const double fmas = static_cast<double> (state.iterations()) * iterations * chains * 8;
    state.counters["MAC/s"] = benchmark::Counter (fmas, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SingleCoreFmaPeak)->Unit (benchmark::kMicrosecond);

// Console output as usual, plus the rates kept for the summary.
class RateCapturingReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps only plain iteration runs that did not error, so aggregates and skipped runs never
    // reach the maps, and a later run with the same name replaces an earlier one. Every run is
    // still passed on to the console.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto macs = run.counters.find ("MAC/s");
            if (macs != run.counters.end())
                macRates[run.benchmark_name()] = macs->second.value;
            const auto items = run.counters.find ("items_per_second");
            if (items != run.counters.end())
                sampleRates[run.benchmark_name()] = items->second.value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Returns 0 for a name that never ran, which every caller treats as no result.
    double find (const std::map<std::string, double>& rates, const std::string& name) const
    {
        const auto it = rates.find (name);
        return it == rates.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> macRates;
    std::map<std::string, double> sampleRates;
};

void printFastPathSummary (const RateCapturingReporter& reporter, double peak)
{
    std::printf ("\nFixed-shape fast WaveNet (single core; peak %.3g multiply-adds/s)\n", peak);
    std::printf ("%-6s %-4s %-6s %14s %10s %14s %9s\n", "block", "ch", "rate", "samples/s", "% peak", "general/s", "fast/gen");
    // Walks the same combinations BM_A2Fast registers; any that were filtered out or skipped have
    // no sample rate and are left out.
    for (int block : { 64, 512 })
        for (int channels : { 8, 3 })
            for (int rate : { 48000, 96000 })
            {
                const std::string args = "/ch:" + std::to_string (channels) + "/rate:" + std::to_string (rate) + "/block:" + std::to_string (block);
                const std::string name = "BM_A2Fast" + args;
                const double samples = reporter.find (reporter.sampleRates, name);
                const double macs = reporter.find (reporter.macRates, name);
                if (samples <= 0.0)
                    continue;
                // With no peak measured, the percentage prints as 0.
                std::printf ("%-6d %-4d %-6d %14.4g %9.1f%%", block, channels, rate, samples, peak > 0.0 ? 100.0 * macs / peak : 0.0);
                // Only 8-channel rows get a general comparison, since BM_A2General runs at 8
                // channels only.
                const double general = channels == 8 ? reporter.find (reporter.sampleRates, "BM_A2General/rate:" + std::to_string (rate) + "/block:" + std::to_string (block)) : 0.0;
                if (general > 0.0)
                    std::printf (" %14.4g %8.2fx", general, samples / general);
                std::printf ("\n");
            }
    std::printf ("multiply-adds per sample: %ld (8 channels), %ld (3 channels)\n", macsPerSample (8), macsPerSample (3));
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RateCapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // Looked up after all runs finish. The general-model line prints only if both this benchmark
    // and the peak ran, which is not the case when a filter excludes one of them.
    const double peak = reporter.find (reporter.macRates, "BM_SingleCoreFmaPeak");
    const double model = reporter.find (reporter.macRates, "BM_GeneralWaveNet48kShape");
    if (model > 0.0 && peak > 0.0)
        std::printf ("\nGeneral WaveNet, 48 kHz preamp shape, block %d: %.3g multiply-adds/s = %.1f%% of the single-core FMA peak (%.3g/s); %ld multiply-adds per sample\n",
                     blockSize, model, 100.0 * model / peak, peak, macsPerSample());
    printFastPathSummary (reporter, peak);
    return 0;
}
