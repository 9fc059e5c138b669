// Two host processes on one desktop: a channel strip hosted here joins the
// console of a mix bus that another host process plays (bus_host_peer),
// follows that bus's Pre Drive, and plays on when that process is killed,
// back to its sound outside a console. Both processes load the built modules
// through JUCE's VST3 hosting and meet only through the console link, in the
// run's own namespace (the peer inherits it, host_system.h).
//
// The strip's sound is judged against an unlinked twin that plays the same
// programme in this process: a strip alone in a console whose bus sends
// Pre Drive 0 dB and alive amount 100 % sounds exactly like one outside every
// console. What the console says is read from outside it, as the strips read
// it (console_watch.h).
#include "conformance/conformance_fixture.h"
#include "velmor/console/console_watch.h"
#include "support/console/peer_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace velmor::testing
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

const conformance::ModuleCase& moduleNamed (const juce::String& name)
{
    const auto& cases = conformance::moduleCases();
    return *std::find_if (cases.begin(), cases.end(), [&] (const auto& row) { return name == row.name; });
}

// The peer is built beside this test.
std::string busHostProgram()
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return self.getSiblingFile ("velmor_bus_host_peer" + self.getFileExtension()).getFullPathName().toStdString();
}

// The console the instance's saved state names: what a host sees of the
// console it is in (empty outside every console).
juce::String consoleOf (juce::AudioPluginInstance& instance)
{
    const auto state = pluginState (instance);
    return state != nullptr ? state->getStringAttribute ("consoleGroup") : "(no state)";
}

// Plays the programme through a channel strip and its twin, the same block
// to both, on an audio thread of its own as fast as it can, and keeps how far
// apart they sound in each block.
class TwinPlayer
{
public:
    TwinPlayer (juce::AudioPluginInstance& strip, juce::AudioPluginInstance& twin)
    {
        thread = std::thread ([this, &strip, &twin] {
            constexpr int cycle = 32;
            const auto input = conformance::programme (2, block * cycle, rate);
            juce::AudioBuffer<float> played (2, block), reference (2, block);
            juce::MidiBuffer midi;
            for (long b = 0; ! stop.load(); ++b)
            {
                for (int c = 0; c < 2; ++c)
                {
                    std::copy_n (input[static_cast<size_t> (c)].begin() + (b % cycle) * block, block, played.getWritePointer (c));
                    reference.copyFrom (c, 0, played, c, 0, block);
                }
                strip.processBlock (played, midi);
                midi.clear();
                twin.processBlock (reference, midi);
                midi.clear();

                double difference = 0.0, level = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                    {
                        const double x = played.getSample (c, i), y = reference.getSample (c, i);
                        if (! std::isfinite (x))
                            nonFinite.fetch_add (1);
                        difference += (x - y) * (x - y);
                        level += y * y;
                    }
                differences[static_cast<size_t> (b) % differences.size()].store (
                    difference > 0.0 ? static_cast<float> (10.0 * std::log10 (difference / std::max (level, 1.0e-30))) : none);
                blocks.fetch_add (1);
            }
        });
    }

    ~TwinPlayer()
    {
        stop.store (true);
        thread.join();
    }

    long blocksPlayed() const noexcept { return blocks.load(); }
    long nonFiniteSamples() const noexcept { return nonFinite.load(); }

    // The strip's difference from its twin in dB against the twin's level,
    // the largest over blocks [from, blocksPlayed()); `none` when they were
    // the same to the bit.
    float largestDifferenceSince (long from) const
    {
        const long to = blocks.load();
        float largest = none;
        for (long b = std::max (from, to - static_cast<long> (differences.size())); b < to; ++b)
            largest = std::max (largest, differences[static_cast<size_t> (b) % differences.size()].load());
        return largest;
    }

    float lastDifference() const { return largestDifferenceSince (blocks.load() - 1); }

    // Runs the message loop until `more` blocks more have been played.
    bool waitForBlocks (long more)
    {
        const long target = blocks.load() + more;
        return conformance::dispatchMessagesUntil ([&] { return blocks.load() >= target; });
    }

    static constexpr float none = -400.0f;

private:
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFinite { 0 };
    std::vector<std::atomic<float>> differences = std::vector<std::atomic<float>> (4096);
    std::thread thread;
};

TEST (ConsoleAcrossHosts, AStripJoinsTheBusOfAnotherHostFollowsItsPreDriveAndPlaysOnWhenThatHostIsKilled)
{
    Vst3Module pre (moduleNamed ("VELMOR PRE").bundlePath);
    const auto strip = pre.createInstance (rate, block);
    const auto twin = pre.createInstance (rate, block);
    ASSERT_TRUE (strip != nullptr && twin != nullptr);
    ASSERT_TRUE (conformance::prepare (*strip, rate, block));
    ASSERT_TRUE (conformance::prepare (*twin, rate, block));
    // The connect panel lists the strips by their track names.
    const juce::String stripName ("Strip across hosts");
    strip->updateTrackProperties ({ stripName, {} });
    twin->updateTrackProperties ({ "Twin", {} });

    TwinPlayer playing (*strip, *twin);
    PeerProcess busHost (busHostProgram(), { moduleNamed ("VELMOR BUS").bundlePath });
    const auto ready = busHost.readLine (PeerProcess::defaultReplyTimeoutMs).value_or ("(no reply)");
    ASSERT_EQ (ready.rfind ("ready ", 0), 0u) << ready;
    const juce::String busConsole (ready.substr (6));
    const auto consoleId = static_cast<std::uint64_t> (busConsole.getHexValue64());
    ASSERT_NE (consoleId, 0u) << ready;
    // Its strips' alive amount neutral (the bus sends 150 % unless told), so
    // that only the Pre Drive sets the strip apart from its twin.
    const auto alive = busHost.request ("set Pre Alive Amount=100");
    ASSERT_EQ (alive.rfind ("ok 100", 0), 0u) << alive;
    ASSERT_TRUE (conformance::dispatchMessagesUntil ([&] { return console::watchConsole (consoleId).tone.aliveAmount == 1.0f; }))
        << "the bus does not send its strips the alive amount it was given";

    // The other host's connect panel asks; the strip takes the request on its
    // own timer. A request that found the strip not yet listed under its
    // name is sent again.
    auto asked = std::chrono::steady_clock::now() - std::chrono::seconds (1);
    std::string sent;
    ASSERT_TRUE (conformance::dispatchMessagesUntil ([&] {
        if (consoleOf (*strip) == busConsole)
            return true;
        if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds (1))
        {
            sent = busHost.request ("connect " + stripName.toStdString());
            asked = std::chrono::steady_clock::now();
        }
        return false;
    })) << "the strip is in console \"" << consoleOf (*strip) << "\", not in the bus's " << busConsole << " (last reply: " << sent << ")";
    EXPECT_EQ (consoleOf (*twin), "") << "only the strip asked for joins";
    ASSERT_TRUE (conformance::dispatchMessagesUntil ([&] {
        const auto view = console::watchConsole (consoleId);
        return view.compare.busCount == 1 && view.strips.connected == 1 && view.strips.fresh == 1;
    })) << "the console does not count one live mix bus and one playing strip";

    const long joined = playing.blocksPlayed();
    ASSERT_TRUE (playing.waitForBlocks (20));
    EXPECT_EQ (playing.largestDifferenceSince (joined), TwinPlayer::none)
        << "in the console, at Pre Drive 0 dB and alive amount 100 %, the strip sounds unlike its twin";

    const auto predrive = busHost.request ("set Pre Drive=18");
    EXPECT_EQ (predrive.rfind ("ok 18", 0), 0u) << predrive;
    EXPECT_TRUE (conformance::dispatchMessagesUntil ([&] { return console::watchConsole (consoleId).tone.preDriveDb == 18.0f; }))
        << "the strips of the console do not read the bus's Pre Drive";
    EXPECT_TRUE (conformance::dispatchMessagesUntil ([&] { return playing.lastDifference() > -30.0f; }))
        << "the strip does not follow the bus's Pre Drive: " << playing.lastDifference() << " dB from its twin";

    const float driven = playing.largestDifferenceSince (joined);

    // Killed, not ended: it runs no code of its own on the way out.
    busHost.kill();
    EXPECT_TRUE (busHost.waitForExit().has_value());
    const long killed = playing.blocksPlayed();

    EXPECT_TRUE (conformance::dispatchMessagesUntil ([&] {
        const auto view = console::watchConsole (consoleId);
        return view.compare.busCount == 0 && view.tone.preDriveDb == 0.0f;
    })) << "the killed host's mix bus is still counted in the console";
    EXPECT_TRUE (conformance::dispatchMessagesUntil ([&] { return playing.lastDifference() < -60.0f; }))
        << "the strip does not return to its sound outside a console: " << playing.lastDifference() << " dB from its twin";
    const long returned = playing.blocksPlayed();
    EXPECT_TRUE (playing.waitForBlocks (20)) << "the strip stopped playing";
    EXPECT_EQ (playing.nonFiniteSamples(), 0);
    EXPECT_EQ (consoleOf (*strip), busConsole) << "the strip left its console (a bus restored with the session finds it there)";
    std::printf ("Pre Drive 18 dB: the strip up to %.1f dB from its twin; after the kill, within -60 dB of it again after %.2f s of audio\n",
                 static_cast<double> (driven), static_cast<double> (returned - killed) * block / rate);
}
} // namespace
} // namespace velmor::testing
