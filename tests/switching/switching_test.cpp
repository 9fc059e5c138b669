// Switching either plug-in while audio plays lands on the right sound: after
// host bypass, the console's ORIGINAL, a circuit change or a quality change,
// the output comes within -40 dB and -60 dB of an instance that was never
// switched (it played the final state all along) in bounded time, and no
// step is larger than the signal's own. One table of cases over both
// plug-ins; each case prints its times.

#include "bus_chain/bus_harness.h"
#include "pre_chain/strip_harness.h"

#include "velmor/console/connection.h"
#include "support/test_case_names.h"
#include "support/temporary_namespace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using velmor::test::Signal;

constexpr double rate = 48000.0;
constexpr int hostBlock = 512;
// Switches fall on host-block boundaries, so the times measured are the
// plug-in's own.
constexpr long changeAt = 28 * hostBlock; // the switch (the return, for bypass and ORIGINAL), 0.3 s
constexpr long dryFrom = 5 * hostBlock;   // bypass and ORIGINAL start here and end at changeAt
constexpr double lengthAfter = 0.45;      // seconds rendered after the switch
constexpr double seconds = static_cast<double> (changeAt) / rate + lengthAfter;

// Kicks under a steady tone: transients and a sustained part.
Signal programme()
{
    auto s = velmor::test::kicks (rate, seconds, 0.45f);
    const auto tone = velmor::test::sine (rate, seconds, 220.0, 0.15f);
    for (size_t c = 0; c < s.size(); ++c)
        for (size_t i = 0; i < s[c].size(); ++i)
            s[c][i] += tone[c][i];
    return s;
}

// The console for the ORIGINAL cases: a mix bus's connection that switches
// the compare state, and a channel strip's connection that hears it.
struct Console
{
    velmor::test::TemporaryNamespace space;
    velmor::console::Connection bus { true, {} };
    velmor::console::Connection strip { false, {} };

    Console()
    {
        bus.joinConsole (0x5417c);
        strip.joinConsole (0x5417c);
    }
};

// What a case changes over time: the hook runs before the host block that
// starts at pos; original tells the console to go to ORIGINAL (or back).
struct Schedule
{
    std::function<void (velmor::pre::PreParameterSnapshot&, bool& bypassed, bool& original, long pos)> strip;
    std::function<void (velmor::bus::BusParameterSnapshot&, bool& bypassed, bool& original, long pos)> bus;
};

// One render, with the console attached when asked. settledAt receives the
// end of the first block after which the strip's compare entry reports
// settled on PROCESSED again after the switch (-1 when it never does).
Signal render (const Schedule& schedule, const Signal& input, Console* console, long* settledAt = nullptr)
{
    const long at = changeAt;
    if (console != nullptr)
        console->bus.setCompareState (false);

    if (schedule.strip)
    {
        auto strip = std::make_unique<velmor::pre::test::Strip>();
        bool original = false, bypassed = false;
        schedule.strip (strip->parameters, bypassed, original, -1);
        strip->prepare (rate, hostBlock);
        auto* audio = console != nullptr ? &console->strip.audioSide() : nullptr;
        if (settledAt != nullptr)
            *settledAt = -1;
        long pos = 0;
        auto output = velmor::test::renderInBlocks (
            input, hostBlock, {},
            [&] (long p) {
                pos = p;
                bool wantOriginal = false;
                schedule.strip (strip->parameters, strip->bypassed, wantOriginal, p);
                if (console != nullptr && wantOriginal != original)
                    console->bus.setCompareState (wantOriginal);
                original = wantOriginal;
            },
            [&] (juce::AudioBuffer<float>& block) {
                strip->frame.process (block, strip->bypassed, strip->chain, strip->parameters, audio);
                if (console != nullptr && settledAt != nullptr && pos >= at)
                {
                    const bool settled = console->bus.getPreActivity().settled > 0;
                    if (! settled)
                        *settledAt = -1;
                    else if (*settledAt < 0)
                        *settledAt = pos + block.getNumSamples(); // the entry speaks for the block's end
                }
            });
        if (audio != nullptr)
            audio->releaseEntries();
        return output;
    }

    auto bus = std::make_unique<velmor::bus::test::Bus>();
    bool original = false;
    schedule.bus (bus->parameters, bus->bypassed, original, -1);
    bus->prepare (rate, hostBlock);
    bus->audio = console != nullptr ? &console->bus.audioSide() : nullptr;
    return bus->play (input, hostBlock, [&] (long p, velmor::bus::test::Bus& b) {
        bool wantOriginal = false;
        schedule.bus (b.parameters, b.bypassed, wantOriginal, p);
        if (console != nullptr && wantOriginal != original)
            console->bus.setCompareState (wantOriginal);
        original = wantOriginal;
    });
}

// Seconds from `from` until the output stays within db of the reference
// (relative to the reference's peak after `from`).
double secondsUntilWithin (const Signal& output, const Signal& reference, long from, double db)
{
    float level = 0.0f;
    for (const auto& channel : reference)
        level = std::max (level, velmor::test::peak (channel, from));
    const auto threshold = static_cast<float> (level * std::pow (10.0, db / 20.0));
    long last = from;
    for (size_t c = 0; c < output.size(); ++c)
        for (long i = from; i < static_cast<long> (output[c].size()); ++i)
            if (std::abs (output[c][static_cast<size_t> (i)] - reference[c][static_cast<size_t> (i)]) > threshold)
                last = i + 1;
    return static_cast<double> (last - from) / rate;
}

enum class Plugin
{
    strip,
    bus
};

struct SwitchCase
{
    std::string name;
    Plugin plugin;
    Schedule switched;  // the case
    Schedule reference; // the final state all along
    Schedule previous;  // the state before the switch all along
    bool console = false;
    double within40 = 0.0, within60 = 0.0; // seconds after the switch
    bool plusLatency = false;              // the bounds count from the end of the latency
};

const char* const circuitNames[] { "12", "TR", "GR", "P1", "73", "25", "RED", "4K" };

// Bypass and ORIGINAL come back within the 20 ms return ramp plus the
// latency and a little room. A circuit change comes within -40 dB in 50 ms
// and -60 dB in 150 ms: the new circuit's model is primed while the old
// circuit sounds, then the 6 ms fade, the hold of twice the latency and the
// 6 ms fade back run. From "RED" to "73" or "25" the colour kernels' level
// followers (180 ms release and smoothing, fed by the circuit equaliser,
// which differs most there) take longer to -40 dB than the model: 100 ms.
// A quality change keeps the old slot sounding while the new one warms up
// unheard for 0.2 s, then crossfades in 20 ms; eco fades the neural stage
// over its 0.12 s ramp.
std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases;
    const long from = dryFrom, at = changeAt;
    const auto dryNow = [=] (long pos) { return pos >= from && pos < at; };
    constexpr double returnBound = 0.025; // plus the latency, added in the test
    constexpr double qualitySwitch = 0.23; // warm-up, crossfade and a block

    // Host bypass and ORIGINAL, both plug-ins.
    for (const bool useConsole : { false, true })
    {
        const char* what = useConsole ? "ORIGINAL" : "bypass";
        SwitchCase strip { std::string ("PRE ") + what + " and back", Plugin::strip, {}, {}, {}, useConsole, returnBound, returnBound, true };
        strip.switched.strip = [=] (auto&, bool& bypassed, bool& original, long pos) {
            (useConsole ? original : bypassed) = dryNow (pos);
        };
        strip.reference.strip = [] (auto&, bool&, bool&, long) {};
        strip.previous.strip = [=] (auto&, bool& bypassed, bool& original, long) { (useConsole ? original : bypassed) = true; };
        cases.push_back (strip);

        SwitchCase bus { std::string ("BUS ") + what + " and back", Plugin::bus, {}, {}, {}, useConsole, returnBound, returnBound, true };
        bus.switched.bus = [=] (auto&, bool& bypassed, bool& original, long pos) { (useConsole ? original : bypassed) = dryNow (pos); };
        bus.reference.bus = [] (auto&, bool&, bool&, long) {};
        bus.previous.bus = [=] (auto&, bool& bypassed, bool& original, long) { (useConsole ? original : bypassed) = true; };
        cases.push_back (bus);
    }

    // Every circuit pair of the strip.
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
        {
            if (a == b)
                continue;
            const bool slowFollowers = a == 6 && (b == 4 || b == 5);
            SwitchCase c { std::string ("PRE circuit ") + circuitNames[a] + " to " + circuitNames[b], Plugin::strip, {}, {}, {}, false,
                           slowFollowers ? 0.1 : 0.05, 0.15 };
            c.switched.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long pos) {
                p.model = static_cast<float> (pos < at ? a : b);
            };
            c.reference.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) { p.model = static_cast<float> (b); };
            c.previous.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) { p.model = static_cast<float> (a); };
            cases.push_back (c);
        }

    // Quality changes while playing. The strip's realtime quality is NORMAL
    // (0) or HIGH (1); eco takes the neural stage out over its 0.12 s ramp.
    const std::pair<int, int> stripQualities[] { { 0, 1 }, { 1, 0 } };
    for (const auto& [q0, q1] : stripQualities)
        for (const int circuit : { 3, 6 })
        {
            SwitchCase c { std::string ("PRE ") + circuitNames[circuit] + " quality " + (q0 == 0 ? "NORMAL to HIGH" : "HIGH to NORMAL"),
                           Plugin::strip, {}, {}, {}, false, qualitySwitch, qualitySwitch };
            c.switched.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long pos) {
                p.model = static_cast<float> (circuit);
                p.realtimeQuality = static_cast<float> (pos < at ? q0 : q1);
            };
            c.reference.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) {
                p.model = static_cast<float> (circuit);
                p.realtimeQuality = static_cast<float> (q1);
            };
            c.previous.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) {
                p.model = static_cast<float> (circuit);
                p.realtimeQuality = static_cast<float> (q0);
            };
            cases.push_back (c);
        }
    for (const bool ecoAfter : { true, false })
    {
        SwitchCase c { std::string ("PRE P1 eco ") + (ecoAfter ? "on" : "off"), Plugin::strip, {}, {}, {}, false, 0.15, 0.15 };
        c.switched.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long pos) {
            p.model = 3.0f;
            p.eco = pos < at ? ! ecoAfter : ecoAfter;
        };
        c.reference.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) { p.model = 3.0f; p.eco = ecoAfter; };
        c.previous.strip = [=] (velmor::pre::PreParameterSnapshot& p, bool&, bool&, long) { p.model = 3.0f; p.eco = ! ecoAfter; };
        cases.push_back (c);
    }

    // The bus: ECO (0), NORMAL (1), HIGH (2), with the iron fully in.
    const char* const busQualityNames[] { "ECO", "NORMAL", "HIGH" };
    for (int q0 = 0; q0 < 3; ++q0)
        for (int q1 = 0; q1 < 3; ++q1)
        {
            if (q0 == q1)
                continue;
            SwitchCase c { std::string ("BUS quality ") + busQualityNames[q0] + " to " + busQualityNames[q1], Plugin::bus, {}, {}, {}, false,
                           qualitySwitch, qualitySwitch };
            c.switched.bus = [=] (velmor::bus::BusParameterSnapshot& p, bool&, bool&, long pos) {
                p.iron = 100.0f;
                p.realtimeQuality = static_cast<float> (pos < at ? q0 : q1);
            };
            c.reference.bus = [=] (velmor::bus::BusParameterSnapshot& p, bool&, bool&, long) {
                p.iron = 100.0f;
                p.realtimeQuality = static_cast<float> (q1);
            };
            c.previous.bus = [=] (velmor::bus::BusParameterSnapshot& p, bool&, bool&, long) {
                p.iron = 100.0f;
                p.realtimeQuality = static_cast<float> (q0);
            };
            cases.push_back (c);
        }
    return cases;
}

int latencyOf (Plugin plugin)
{
    if (plugin == Plugin::strip)
        return velmor::pre::test::makeStrip (rate)->chain.getLatencySamples();
    return velmor::bus::test::makeBus (rate)->chain.getLatencySamples();
}
} // namespace

class Switching : public ::testing::TestWithParam<int>
{
};

TEST_P (Switching, LandsOnTheNeverSwitchedSoundWithoutAStep)
{
    const auto c = switchCases()[static_cast<size_t> (GetParam())];
    const auto input = programme();
    std::unique_ptr<Console> console;
    if (c.console)
    {
        console = std::make_unique<Console>();
        ASSERT_FALSE (console->space.root.empty());
    }

    long settledAt = -1;
    const auto switched = render (c.switched, input, console.get(), &settledAt);
    const auto reference = render (c.reference, input, console.get());
    const auto previous = render (c.previous, input, console.get());

    const long at = changeAt;
    const double latency = c.plusLatency ? static_cast<double> (latencyOf (c.plugin)) / rate : 0.0;
    const double t40 = secondsUntilWithin (switched, reference, at, -40.0);
    const double t60 = secondsUntilWithin (switched, reference, at, -60.0);
    std::printf ("[ switching ] %-34s -40 dB after %6.1f ms, -60 dB after %6.1f ms\n", c.name.c_str(), t40 * 1000.0, t60 * 1000.0);

    EXPECT_LE (t40, c.within40 + latency) << c.name;
    EXPECT_LE (t60, c.within60 + latency) << c.name;

    // No step larger than the signal's own, in either state.
    const long from = at - hostBlock, to = static_cast<long> (input[0].size());
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float own = std::max (velmor::test::largestStep (reference[ch], from, to), velmor::test::largestStep (previous[ch], from, to));
        EXPECT_LE (velmor::test::largestStep (switched[ch], from, to), 1.5f * own) << c.name << ", channel " << ch;
    }

    // The compare entry says PROCESSED only once the processed sound is back.
    if (c.console && c.plugin == Plugin::strip)
    {
        ASSERT_GE (settledAt, at) << c.name;
        EXPECT_LE (secondsUntilWithin (switched, reference, settledAt, -60.0), 0.0) << c.name << ": settled at sample " << settledAt;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Switching, ::testing::Range (0, static_cast<int> (switchCases().size())),
                          velmor::test::caseNamesFrom (switchCases));
