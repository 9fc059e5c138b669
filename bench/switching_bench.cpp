// What switching costs, stereo 48 kHz in blocks of 512. Each figure is the
// smallest of several runs of the same blocks (a shared machine only ever
// adds time), in microseconds per block:
//   - each plug-in processing, and fully dry (host bypass; the console's
//     ORIGINAL runs the same path): the chain keeps running unheard;
//   - the channel strip around a circuit change and a return from eco: the
//     worst block of the change (the new circuit's model being primed from
//     the recent input while the old one sounds) against a normal block.

#include "velmor/bus/chain/bus_block_frame.h"
#include "velmor/bus/chain/bus_chain.h"
#include "velmor/pre/chain/pre_block_frame.h"
#include "velmor/pre/chain/pre_chain.h"

#include "velmor/common/circuits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int runs = 7;
constexpr double pi = 3.14159265358979323846;
constexpr const auto& circuitNames = velmor::circuitCaptions; // by place of the "model" choice

void fillProgramme (juce::AudioBuffer<float>& buffer, long offset)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (offset + i) / rate;
        buffer.setSample (0, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.0 * t) + 0.05 * std::sin (2.0 * pi * 2300.0 * t)));
        buffer.setSample (1, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.7 * t) + 0.05 * std::sin (2.0 * pi * 1700.0 * t)));
    }
}

// Microseconds of each of `count` blocks after `before` warm blocks; change
// (blockIndex) runs ahead of every block. The smallest of several runs.
template <typename Make>
std::vector<double> blockTimes (Make&& make, int before, int count, const std::function<void (int, void*)>& change)
{
    std::vector<double> best (static_cast<size_t> (count), 1.0e30);
    juce::AudioBuffer<float> work (2, block);
    for (int run = 0; run < runs; ++run)
    {
        auto instance = make();
        for (int b = 0; b < before + count; ++b)
        {
            fillProgramme (work, static_cast<long> (b) * block);
            if (change)
                change (b - before, instance.get());
            const auto start = std::chrono::steady_clock::now();
            instance->run (work);
            const auto end = std::chrono::steady_clock::now();
            if (b >= before)
            {
                auto& slot = best[static_cast<size_t> (b - before)];
                slot = std::min (slot, std::chrono::duration<double, std::micro> (end - start).count());
            }
        }
    }
    return best;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct Strip
{
    velmor::pre::PreChain chain;
    velmor::pre::PreBlockFrame frame;
    velmor::pre::PreParameterSnapshot parameters;
    bool bypassed = false;
    void run (juce::AudioBuffer<float>& b) { frame.process (b, bypassed, chain, parameters, nullptr); }
};

struct Bus
{
    velmor::bus::BusChain chain;
    velmor::bus::BusBlockFrame frame;
    velmor::bus::BusParameterSnapshot parameters;
    bool bypassed = false;
    void run (juce::AudioBuffer<float>& b) { frame.process (b, bypassed, chain, parameters, nullptr); }
};

std::unique_ptr<Strip> makeStrip (int circuit, bool bypassed)
{
    auto s = std::make_unique<Strip>();
    s->parameters.model = static_cast<float> (circuit);
    s->bypassed = bypassed;
    s->chain.prepare (rate, block, 2, s->parameters);
    s->frame.prepare (s->chain, ! bypassed);
    return s;
}

std::unique_ptr<Bus> makeBus (bool bypassed)
{
    auto b = std::make_unique<Bus>();
    b->bypassed = bypassed;
    b->chain.prepare (rate, block, 2, b->parameters);
    b->frame.prepare (b->chain, ! bypassed);
    return b;
}
} // namespace

int main()
{
    std::printf ("Dry against processing (us per block of %d at 48 kHz, %.0f us of audio):\n", block, block / rate * 1.0e6);
    for (const int circuit : { 0, 3 })
    {
        const double on = median (blockTimes ([=] { return makeStrip (circuit, false); }, 40, 200, {}));
        const double dry = median (blockTimes ([=] { return makeStrip (circuit, true); }, 40, 200, {}));
        std::printf ("  VELMOR PRE \"%s\"  processing %7.1f   dry %7.1f   (%.0f %%)\n", circuitNames[circuit], on, dry, 100.0 * dry / on);
    }
    {
        const double on = median (blockTimes ([] { return makeBus (false); }, 40, 200, {}));
        const double dry = median (blockTimes ([] { return makeBus (true); }, 40, 200, {}));
        std::printf ("  VELMOR BUS       processing %7.1f   dry %7.1f   (%.0f %%)\n", on, dry, 100.0 * dry / on);
    }

    std::printf ("\nChannel strip, blocks around a change against a normal block (us):\n");
    const std::pair<int, int> pairs[] { { 0, 4 }, { 4, 0 }, { 2, 3 }, { 6, 7 } };
    for (const auto& [from, to] : pairs)
    {
        const auto times = blockTimes ([=] { return makeStrip (from, false); }, 40, 40, [=] (int index, void* s) {
            if (index == 0)
                static_cast<Strip*> (s)->parameters.model = static_cast<float> (to);
        });
        const double normal = median (std::vector<double> (times.end() - 10, times.end()));
        const double worst = *std::max_element (times.begin(), times.end() - 10);
        std::printf ("  circuit %-3s -> %-3s  normal %7.1f   worst %7.1f   (%.2f x)\n", circuitNames[from], circuitNames[to], normal, worst, worst / normal);
    }
    {
        const auto times = blockTimes ([] { return makeStrip (3, false); }, 40, 80, [] (int index, void* s) {
            auto& p = static_cast<Strip*> (s)->parameters;
            if (index == -30)
                p.eco = true;
            if (index == 0)
                p.eco = false;
        });
        const double normal = median (std::vector<double> (times.end() - 10, times.end()));
        const double worst = *std::max_element (times.begin(), times.end() - 10);
        std::printf ("  eco off on \"P1\"     normal %7.1f   worst %7.1f   (%.2f x)\n", normal, worst, worst / normal);
    }
    return 0;
}
