// What one channel strip's preparation does with its model runners (eight
// circuits, each a NamQualitySlots without ECO slot prepared with the embedded
// models), measured per additional instance: resident memory and preparation
// time, for the usual host rates and block sizes. The first instance of a
// process is made and kept before measuring, as a session's later tracks meet
// the runners: whatever one process shares is already there.
//
// Usage: strip_memory_probe [instances per point, default 3]
#include "velmor/resources/pre_models.h"
#include "velmor/runner/nam_quality_slots.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velmor::runner;

namespace
{
using velmor::resources::ModelRate;

struct StripRunners
{
    std::array<std::unique_ptr<NamQualitySlots>, velmor::resources::numPreCircuits> runners;
};

// The runner part of the channel strip's preparation: all eight circuits, in order.
std::unique_ptr<StripRunners> prepareStrip (double rate, int block)
{
    auto strip = std::make_unique<StripRunners>();
    for (int index = 0; index < velmor::resources::numPreCircuits; ++index)
    {
        auto& runner = strip->runners[static_cast<size_t> (index)];
        runner = std::make_unique<NamQualitySlots> (false);
        const auto model96 = velmor::resources::preModel (index, ModelRate::rate96k);
        const auto model48 = velmor::resources::preModel (index, ModelRate::rate48k);
        if (! runner->prepare (rate, block, model96.data, static_cast<std::size_t> (model96.size), model48.data,
                               static_cast<std::size_t> (model48.size), velmor::definitionOf (velmor::circuitOfChoice (index)).displayName))
        {
            std::fprintf (stderr, "circuit %d failed to prepare at %.0f Hz / %d\n", index, rate, block);
            std::exit (1);
        }
    }
    return strip;
}

double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE));
}

struct Point
{
    double megabytesPerInstance;
    double preparationMs; // median over the additional instances
};

Point measure (double rate, int block, int instances)
{
    std::vector<std::unique_ptr<StripRunners>> strips;
    strips.push_back (prepareStrip (rate, block));

    const double before = residentBytes();
    std::vector<double> times;
    for (int i = 0; i < instances; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        strips.push_back (prepareStrip (rate, block));
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    const double after = residentBytes();

    strips.clear();
    malloc_trim (0);

    std::sort (times.begin(), times.end());
    return { (after - before) / instances / (1024.0 * 1024.0), times[times.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    int instances = 3;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            instances = std::max (1, std::atoi (argv[i]));

    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blocks[] = { 64, 128, 256, 512, 1024, 2048, 4096, 8192 };

    std::printf ("Channel-strip runners (8 circuits, NamQualitySlots without ECO, embedded models)\n");
    std::printf ("per additional instance, %d instances per point, one thread\n\n", instances);
    std::printf ("%-8s", "rate");
    for (int block : blocks)
        std::printf (" %9d", block);
    std::printf ("   growth 64->8192\n");

    std::vector<std::vector<Point>> table;
    for (double rate : rates)
    {
        std::vector<Point> row;
        for (int block : blocks)
            row.push_back (measure (rate, block, instances));
        table.push_back (row);

        std::printf ("%-8.0f", rate);
        for (const auto& p : row)
            std::printf (" %6.1f MB", p.megabytesPerInstance);
        std::printf ("   %+.1f %%\n", 100.0 * (row.back().megabytesPerInstance / row.front().megabytesPerInstance - 1.0));
        std::fflush (stdout);
    }

    std::printf ("\npreparation time of one instance (median, ms)\n%-8s", "rate");
    for (int block : blocks)
        std::printf (" %9d", block);
    std::printf ("\n");
    for (size_t r = 0; r < table.size(); ++r)
    {
        std::printf ("%-8.0f", rates[r]);
        for (const auto& p : table[r])
            std::printf (" %6.1f ms", p.preparationMs);
        std::printf ("\n");
    }
    return 0;
}
