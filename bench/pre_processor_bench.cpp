// Construction and destruction of VelmorPreAudioProcessor: its parameters,
// its console Connection (shared-memory blocks, directory entry), the
// registry entry and the timer. Runs in a console namespace of its own.
#include "velmor/platform/session_namespace.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Constructs `batch` processors, then destroys them, timing each half
// separately (a session opens many instances before closing any).
void constructAndDestroy (benchmark::State& state, bool timeConstruction)
{
    const int batch = (int) state.range (0);
    std::vector<std::unique_ptr<VelmorPreAudioProcessor>> processors;
    processors.reserve ((size_t) batch);

    for (auto _ : state)
    {
        if (! timeConstruction)
            state.PauseTiming();

        for (int i = 0; i < batch; ++i)
            processors.push_back (std::make_unique<VelmorPreAudioProcessor>());

        if (timeConstruction)
            state.PauseTiming();
        else
            state.ResumeTiming();

        processors.clear();

        if (timeConstruction)
            state.ResumeTiming();
    }

    // items_per_second: instances constructed (or destroyed) per second.
    state.SetItemsProcessed (state.iterations() * batch);
}

void BM_ConstructProcessor (benchmark::State& state) { constructAndDestroy (state, true); }
void BM_DestroyProcessor (benchmark::State& state) { constructAndDestroy (state, false); }

BENCHMARK (BM_ConstructProcessor)->Arg (1)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DestroyProcessor)->Arg (1)->Arg (32)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/velmor-processor-bench-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return 2;
    velmor::platform::setSessionNamespaceRoot (pattern);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    velmor::platform::setSessionNamespaceRoot ({});
    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return result;
}
