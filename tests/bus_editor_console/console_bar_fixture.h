#pragma once

#include "velmor/bus/editor/compare_strip.h"
#include "velmor/bus/processor/velmor_bus_processor.h"
#include "support/console/console_test_fixture.h"
#include "velmor/pre/processor/velmor_pre_processor.h"
#include "support/editor/editor_test_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmor::testing
{
using console::CompareStatus;
using bus::CompareStrip;
using bus::ConnectPanel;
using console::PreActivity;

// A real mix bus and real channel strips in this process, and channel strips
// in processes of their own (channel_strip_peer), on a console namespace and
// a private virtual display of the test's own. No message loop and no timer
// runs by itself: the test ticks the channel strips' timers, runs their audio
// blocks and delivers pending messages where it wants them, so every state
// it waits for comes from a counted sequence of steps.
class ConsoleBarTest : public ConsoleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A channel strip of this process on a track of this name, with circuit `model`.
    VelmorPreAudioProcessor& addStrip (const juce::String& trackName, int model);

    // A channel strip in a process of its own, with circuit `model`.
    PeerProcess& addPeerStrip (const std::string& trackName, int model);

    // The compare strip on the bus's connection, inside `editor` (a plain
    // component standing in for the editor) on the desktop.
    CompareStrip& openStrip();

    // One timer tick of every channel strip of this process.
    void tickStrips();

    // One audio block of every channel strip of this process (prepared first).
    void runStripBlocks();

    // Polls `condition`, ticking the strips' timers (and, with audio, running
    // one block each) and delivering messages between attempts.
    bool waitFor (const std::function<bool()>& condition, bool withAudio = false);

    // Reads a peer strip's state: its console id, circuit and model hold.
    struct PeerState
    {
        std::uint64_t console = 0;
        int model = -1;
        bool hold = false;
        std::uint64_t token = 0;
    };
    static PeerState peerState (PeerProcess& peer);

    std::uint64_t busConsole() const { return bus->getCurrentConsoleId(); }

    std::unique_ptr<VelmorBusAudioProcessor> bus;
    std::vector<std::unique_ptr<VelmorPreAudioProcessor>> strips;
    std::vector<std::unique_ptr<PeerProcess>> peers;
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<CompareStrip> compareStrip;

    int connectRequests = 0;   // onConnectRequested calls
    int modelLinkChanges = 0;  // onModelLinkChanged calls

private:
    std::vector<bool> prepared;
};

// The texts of the connect panel's rows, one string per row:
// "<membership caption> | <model> | <protect enabled> <protect on>".
std::vector<juce::String> describeRows (ConnectPanel& panel);
} // namespace velmor::testing
