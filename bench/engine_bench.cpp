// Throughput of the general WaveNet on the shape of the embedded preamp
// models, measured against the machine's single-core fused multiply-add peak.
#include "engine/wavenet/config_parser.h"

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
constexpr int channels = 8;
const std::vector<int> kernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
const std::vector<int> dilations48k { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };
constexpr int headTaps = 16;

// Multiply-adds one sample costs: rechannel, then per layer the dilated
// convolution, the input mixin and the 1x1, then the head.
long macsPerSample()
{
    long macs = channels;
    for (int k : kernelSizes)
        macs += static_cast<long> (channels) * channels * k + channels + channels * channels;
    return macs + headTaps * channels;
}

json preampShapedDocument()
{
    json activation = json::array();
    for (size_t i = 0; i < kernelSizes.size(); ++i)
        activation.push_back ({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });

    json layer { { "input_size", 1 }, { "condition_size", 1 }, { "channels", channels }, { "bottleneck", channels },
                 { "kernel_sizes", kernelSizes }, { "dilations", dilations48k }, { "activation", activation },
                 { "layer1x1", { { "active", true }, { "groups", 1 } } },
                 { "head", { { "out_channels", 1 }, { "kernel_size", headTaps }, { "bias", true } } } };

    long weightCount = channels + 1 + headTaps * channels + 1;
    for (int k : kernelSizes)
        weightCount += channels * channels * k + channels + channels + channels * channels + channels;

    std::mt19937 rng (1234);
    std::normal_distribution<float> dist (0.0f, 0.15f);
    std::vector<float> weights (static_cast<size_t> (weightCount));
    for (auto& w : weights)
        w = dist (rng);

    return { { "version", "0.7.0" }, { "architecture", "WaveNet" }, { "sample_rate", 48000 },
             { "config", { { "layers", json::array ({ layer }) }, { "head_scale", 0.02 } } },
             { "weights", weights } };
}

void BM_GeneralWaveNet48kShape (benchmark::State& state)
{
    // Built through the general WaveNet parser on purpose: this measures the
    // general model on the preamp shape, whatever builder loading would pick.
    const auto document = preampShapedDocument();
    auto config = nam::wavenet::parse_wavenet_config (document.at ("config"), 48000.0);
    auto model = config->create (document.at ("weights").get<std::vector<float>>(), 48000.0);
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
    const double samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["MAC/s"] = benchmark::Counter (samples * static_cast<double> (macsPerSample()), benchmark::Counter::kIsRate);
    state.counters["x realtime@48k"] = benchmark::Counter (samples / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_GeneralWaveNet48kShape)->Unit (benchmark::kMicrosecond);

// Independent chains of 8-wide fused multiply-adds: enough of them to cover
// the FMA latency on two pipes, so the loop runs at the core's peak.
__attribute__ ((target ("avx2,fma"))) void BM_SingleCoreFmaPeak (benchmark::State& state)
{
    constexpr int chains = 12;
    constexpr int iterations = 1 << 16;
    __m256 acc[chains];
    for (int c = 0; c < chains; ++c)
        acc[c] = _mm256_set1_ps (0.001f * static_cast<float> (c));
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
    const double fmas = static_cast<double> (state.iterations()) * iterations * chains * 8;
    state.counters["MAC/s"] = benchmark::Counter (fmas, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SingleCoreFmaPeak)->Unit (benchmark::kMicrosecond);

// Console output as usual, plus the multiply-add rates kept for the summary.
class RateCapturingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const auto it = run.counters.find ("MAC/s");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                macRates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> macRates;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RateCapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto model = reporter.macRates.find ("BM_GeneralWaveNet48kShape");
    const auto peak = reporter.macRates.find ("BM_SingleCoreFmaPeak");
    if (model != reporter.macRates.end() && peak != reporter.macRates.end() && peak->second > 0.0)
        std::printf ("\nGeneral WaveNet, 48 kHz preamp shape, block %d: %.3g multiply-adds/s = %.1f%% of the single-core FMA peak (%.3g/s); %ld multiply-adds per sample\n",
                     blockSize, model->second, 100.0 * model->second / peak->second, peak->second, macsPerSample());
    return 0;
}
