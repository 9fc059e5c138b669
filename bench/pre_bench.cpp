// Cost of the channel strip's stereo colour path (circuit equaliser, 8x
// oversampling, colour kernel and DC blocker) at 48 kHz in blocks of 512, per
// circuit, printed beside the cost of the neural stage on the same stereo
// signal: an 8-channel model of the embedded shape per channel, loaded the way
// the runner loads it (so whichever WaveNet implementation the engine picks
// for that shape is what gets measured).

#include "velmor/engine/model_loading.h"
#include "engine/test_hooks/a2_documents.h"
#include "pre/test_hooks/colour_path.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksInSignal = 64;
const char* circuitName (int slot) { return velmor::circuits[static_cast<std::size_t> (slot)].caption; }

// A stereo programme-like signal: two detuned tones over noise, around -12 dBFS.
const juce::AudioBuffer<float>& stereoSignal()
{
    static const juce::AudioBuffer<float> signal = []
    {
        juce::AudioBuffer<float> buffer (2, blockSize * blocksInSignal);
        std::mt19937 rng (5);
        std::normal_distribution<float> noise (0.0f, 0.03f);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = i / rate;
            buffer.setSample (0, i, static_cast<float> (0.2 * std::sin (2.0 * 3.14159265 * 110.0 * t) + 0.05 * std::sin (2.0 * 3.14159265 * 2300.0 * t)) + noise (rng));
            buffer.setSample (1, i, static_cast<float> (0.2 * std::sin (2.0 * 3.14159265 * 110.7 * t) + 0.05 * std::sin (2.0 * 3.14159265 * 1700.0 * t)) + noise (rng));
        }
        return buffer;
    }();
    return signal;
}

void runColourPath (benchmark::State& state, const velmor::pre::test::ColourSettings& settings)
{
    const int kind = static_cast<int> (state.range (0));
    velmor::pre::test::ColourPath path (rate, 2, blockSize);
    const auto& signal = stereoSignal();
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        block.copyFrom (0, 0, signal, 0, position * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, position * blockSize, blockSize);
        path.process (block, static_cast<velmor::Circuit> (kind), settings);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + 1) % blocksInSignal;
    }
    state.SetLabel (circuitName (kind));
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// At the default headroom, where the shaper stays out of the way.
void BM_ColourPath (benchmark::State& state)
{
    runColourPath (state, {});
}
BENCHMARK (BM_ColourPath)->DenseRange (0, 7)->Unit (benchmark::kMicrosecond);

// Full headroom and drive: the shaper (and "12"'s pre-saturation) take part
// on most samples, the worst case for the kernels.
void BM_ColourPathDriven (benchmark::State& state)
{
    runColourPath (state, { 1.0f, 0.2f, 100.0f });
}
BENCHMARK (BM_ColourPathDriven)->DenseRange (0, 7)->Unit (benchmark::kMicrosecond);

// Where the colour path's time goes: the oversampling round trip alone (the
// chain's four-lane oversampler, and JUCE's own for comparison), and one
// circuit's kernel over an already up-sampled stereo block.
template <typename Oversampler>
void runRoundTrip (benchmark::State& state, Oversampler& oversampler)
{
    const auto& signal = stereoSignal();
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        block.copyFrom (0, 0, signal, 0, position * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, position * blockSize, blockSize);
        juce::dsp::AudioBlock<float> view (block);
        oversampler.processSamplesUp (view);
        oversampler.processSamplesDown (view);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + 1) % blocksInSignal;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_OversamplingRoundTrip (benchmark::State& state)
{
    velmor::pre::StereoHalfBandOversampler oversampler;
    oversampler.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 }, velmor::pre::colourOversamplingOrder (rate));
    runRoundTrip (state, oversampler);
}
BENCHMARK (BM_OversamplingRoundTrip)->Unit (benchmark::kMicrosecond);

void BM_OversamplingRoundTripJuce (benchmark::State& state)
{
    auto oversampler = velmor::pre::makeColourOversampler (2, velmor::pre::colourOversamplingOrder (rate));
    oversampler->initProcessing (blockSize);
    runRoundTrip (state, *oversampler);
}
BENCHMARK (BM_OversamplingRoundTripJuce)->Unit (benchmark::kMicrosecond);

void runKernelOnly (benchmark::State& state, velmor::pre::ColourKernelBuild build, const velmor::pre::test::ColourSettings& settings = {})
{
    const int kind = static_cast<int> (state.range (0));
    constexpr int upSamples = blockSize * 8;
    const auto coefficients = velmor::pre::makeColourCoefficients (rate * 8.0, rate);
    velmor::pre::CircuitColourState states[2] {};
    float params[3];
    velmor::pre::makeColourKernelParams (static_cast<velmor::Circuit> (kind), settings.hA, params);

    juce::AudioBuffer<float> source (2, upSamples), block (2, upSamples);
    for (int i = 0; i < upSamples; ++i)
        for (int c = 0; c < 2; ++c)
            source.setSample (c, i, stereoSignal().getSample (c, i / 8));

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        velmor::pre::processColourKernelBlock (build, static_cast<velmor::Circuit> (kind), coefficients, juce::dsp::AudioBlock<float> (block), 2, states, settings.hA,
                                               settings.drive, settings.texture, params, nullptr);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetLabel (circuitName (kind));
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_KernelOnly (benchmark::State& state)
{
    runKernelOnly (state, velmor::pre::ColourKernelBuild::automatic);
}
BENCHMARK (BM_KernelOnly)->DenseRange (0, 7)->Unit (benchmark::kMicrosecond);

void BM_KernelOnlyDriven (benchmark::State& state)
{
    runKernelOnly (state, velmor::pre::ColourKernelBuild::automatic, { 1.0f, 0.2f, 100.0f });
}
BENCHMARK (BM_KernelOnlyDriven)->DenseRange (0, 7)->Unit (benchmark::kMicrosecond);

// The same with the build for any x86-64 CPU forced, to see what the
// run-time choice is worth.
void BM_KernelOnlyBaselineBuild (benchmark::State& state)
{
    runKernelOnly (state, velmor::pre::ColourKernelBuild::baseline);
}
BENCHMARK (BM_KernelOnlyBaselineBuild)->DenseRange (0, 7)->Unit (benchmark::kMicrosecond);

std::unique_ptr<nam::DSP> loadNeuralModel()
{
    auto model = nam::load_model (nam::test::a2WaveNetDocument (8, nam::test::A2Rate::k48, 21));
    model->reset (rate, blockSize);
    return model;
}

std::string modelTypeName (const nam::DSP& model)
{
    int status = 0;
    char* name = abi::__cxa_demangle (typeid (model).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : typeid (model).name();
    std::free (name);
    return result;
}

void BM_NeuralModel8Stereo (benchmark::State& state)
{
    // One model per channel, as the runner keeps them.
    auto left = loadNeuralModel();
    auto right = loadNeuralModel();
    const auto& signal = stereoSignal();
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        block.copyFrom (0, 0, signal, 0, position * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, position * blockSize, blockSize);
        float* l[] = { block.getWritePointer (0) };
        float* r[] = { block.getWritePointer (1) };
        left->process (l, l, blockSize);
        right->process (r, r, blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + 1) % blocksInSignal;
    }
    state.SetLabel (modelTypeName (*left));
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_NeuralModel8Stereo)->Unit (benchmark::kMicrosecond);

// Keeps each run's time per block so the comparison can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Plain runs, or the median when repetitions are asked for.
        for (const auto& run : runs)
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0)
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                microsecondsPerBlock[run.run_name.str()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> microsecondsPerBlock;
};
} // namespace

int main (int argc, char** argv)
{
    // The processors run every audio block with flush-to-zero and
    // denormals-are-zero; measure under the same mode.
    juce::ScopedNoDenormals noDenormals;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    std::printf ("colour kernels run their %s build\n", velmor::pre::colourKernelsRunAvx2() ? "AVX2/FMA" : "baseline x86-64");
    std::printf ("neural model for the embedded shape (8 channels, 48 kHz) loads as: %s\n",
                 modelTypeName (*loadNeuralModel()).c_str());

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto neural = reporter.microsecondsPerBlock.find ("BM_NeuralModel8Stereo");
    if (neural != reporter.microsecondsPerBlock.end() && neural->second > 0.0)
    {
        std::printf ("\nstereo, 48 kHz, block %d: colour path vs. neural stage (%.1f us per block)\n", blockSize, neural->second);
        for (int kind = 0; kind < 8; ++kind)
        {
            const auto it = reporter.microsecondsPerBlock.find ("BM_ColourPath/" + std::to_string (kind));
            if (it != reporter.microsecondsPerBlock.end())
                std::printf ("  %-4s %8.1f us  = %.2f x neural%s\n", circuitName (kind), it->second, it->second / neural->second,
                             it->second <= 0.5 * neural->second ? "" : "  (above the 0.5 target)");
        }

        std::printf ("driven hard (headroom 1, drive 0.2):\n");
        for (int kind = 0; kind < 8; ++kind)
        {
            const auto it = reporter.microsecondsPerBlock.find ("BM_ColourPathDriven/" + std::to_string (kind));
            if (it != reporter.microsecondsPerBlock.end())
                std::printf ("  %-4s %8.1f us  = %.2f x neural\n", circuitName (kind), it->second, it->second / neural->second);
        }
    }

    benchmark::Shutdown();
    return 0;
}
