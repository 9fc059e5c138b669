// The model runner at 44.1 kHz with models of the embedded shape: host
// throughput in NORMAL (48 kHz model) and HIGH (96 kHz model), and the same
// blocks through the converter pair alone and through the model alone, so the
// converters' share of the runner's time can be read off.
#include "velmor/runner/nam_quality_slots.h"
#include "velmor/runner/sample_rate_converter.h"
#include "velmor/engine/model_loading.h"
#include "engine/test_hooks/a2_documents.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace velmor::runner;

namespace
{
constexpr double hostRate = 44100.0;
constexpr int hostBlock = 512;

// A "WaveNet" document of the embedded models' fixed shape (8 channels) at
// 48 or 96 kHz, with random weights.
std::string shapedModelFile (double rate, std::uint32_t seed)
{
    return nam::test::a2WaveNetDocument (8, rate > 48000.0 ? nam::test::A2Rate::k96 : nam::test::A2Rate::k48, seed).dump();
}

const std::string& modelFile (double rate)
{
    static const std::string file48 = shapedModelFile (48000.0, 101);
    static const std::string file96 = shapedModelFile (96000.0, 202);
    return rate > 48000.0 ? file96 : file48;
}

// Audio threads run with flush-to-zero and denormals-are-zero.
struct DenormalsOff
{
    DenormalsOff() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~DenormalsOff() { _mm_setcsr (saved); }
    unsigned int saved;
};

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, dist (rng));
}

void reportHostRate (benchmark::State& state, int channels)
{
    const double frames = static_cast<double> (state.iterations()) * hostBlock;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["x realtime"] = benchmark::Counter (frames / hostRate, benchmark::Counter::kIsRate);
    state.counters["channels"] = channels;
}

// The whole runner. Arguments: slot (1 NORMAL, 2 HIGH), channels.
void BM_RunnerAt44k (benchmark::State& state)
{
    const int slot = static_cast<int> (state.range (0));
    const int channels = static_cast<int> (state.range (1));
    const auto& file96 = modelFile (96000.0);
    const auto& file48 = modelFile (48000.0);

    NamQualitySlots runner (false);
    if (! runner.prepare (hostRate, hostBlock, file96.data(), file96.size(), file48.data(), file48.size(), "bench"))
    {
        state.SkipWithError ("runner preparation failed");
        return;
    }

    juce::AudioBuffer<float> input (channels, hostBlock), buffer (channels, hostBlock);
    fillNoise (input);
    const DenormalsOff denormalsOff;

    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input, c, 0, hostBlock);
        runner.process (buffer, channels, slot, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportHostRate (state, channels);
}
BENCHMARK (BM_RunnerAt44k)->ArgNames ({ "slot", "ch" })->ArgsProduct ({ { 1, 2 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);

// Only the converter pair of one slot (per channel), around a model that copies.
// Argument: model rate.
void BM_ConverterPairAt44k (benchmark::State& state)
{
    const double modelRate = static_cast<double> (state.range (0));
    SampleRateConverter converter (modelRate);
    converter.prepare (hostRate, hostBlock);
    const SampleRateConverter::ModelCallback copy = [] (float** in, float** out, int n)
    {
        std::copy (in[0], in[0] + n, out[0]);
    };

    juce::AudioBuffer<float> input (1, hostBlock);
    fillNoise (input);
    std::vector<float> in (hostBlock), out (hostBlock);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };
    const DenormalsOff denormalsOff;

    for (auto _ : state)
    {
        std::copy_n (input.getReadPointer (0), hostBlock, in.data());
        converter.process (inputs, outputs, hostBlock, copy);
        benchmark::DoNotOptimize (out.data());
    }
    reportHostRate (state, 1);
}
BENCHMARK (BM_ConverterPairAt44k)->ArgName ("model_rate")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

// Only the model (per channel), fed the native-rate samples one host block
// turns into. Argument: model rate.
void BM_ModelPerHostBlockAt44k (benchmark::State& state)
{
    const double modelRate = static_cast<double> (state.range (0));
    auto model = nam::load_model (nlohmann::json::parse (modelFile (modelRate)), false);
    const int nativeBlock = static_cast<int> (std::ceil (hostBlock * modelRate / hostRate));
    model->reset (modelRate, nativeBlock + 8);

    std::vector<float> in (static_cast<size_t> (nativeBlock)), out (static_cast<size_t> (nativeBlock));
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& x : in)
        x = dist (rng);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };
    const DenormalsOff denormalsOff;

    // A host block carries hostBlock x modelRate / hostRate native samples on
    // average; run the whole native block and count it as one host block.
    for (auto _ : state)
    {
        model->process (inputs, outputs, nativeBlock);
        benchmark::DoNotOptimize (out.data());
    }
    reportHostRate (state, 1);
    state.counters["native block"] = nativeBlock;
}
BENCHMARK (BM_ModelPerHostBlockAt44k)->ArgName ("model_rate")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
} // namespace
