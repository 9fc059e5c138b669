/*
 * Runs the console bar fixture. SetUp creates a message manager and a real bus processor. addStrip
 * registers in-process strips, each with a prepared flag, addPeerStrip starts peer processes and
 * sets their circuit, and openStrip places a compare strip on the bus's connection inside a
 * desktop component. waitFor drives everything by hand: each attempt ticks every strip's timer,
 * can run one audio block per strip, delivers pending messages and then tests the condition.
 * TearDown works in reverse, removing the UI first, then the peers, the strips and the bus.
 */
#include "console_bar_fixture.h"

namespace velmor::testing
{
namespace
{
// Sample rate and block size of the silent blocks that runStripBlocks processes.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
} // namespace

void ConsoleBarTest::SetUp()
{
    ConsoleTest::SetUp();
    juce::MessageManager::getInstance();
    bus = std::make_unique<VelmorBusAudioProcessor>();
}

void ConsoleBarTest::TearDown()
{
    // The compare strip was built on the bus's connection, so it and its editor are destroyed
    // before the bus.
    compareStrip.reset();
    editor.reset();

    // Each peer is told to exit and is waited for, so no process outlives the test.
    for (auto& peer : peers)
    {
        peer->send ("exit");
        peer->waitForExit();
    }
    peers.clear();

    strips.clear();
    bus.reset();
    // Messages posted while objects are destroyed are delivered before the base fixture tears
    // down.
    deliverMessages();
    ConsoleTest::TearDown();
}

VelmorPreAudioProcessor& ConsoleBarTest::addStrip (const juce::String& trackName, int model)
{
    auto strip = std::make_unique<VelmorPreAudioProcessor>();
    juce::AudioProcessor::TrackProperties track;
    track.name = trackName;
    strip->updateTrackProperties (track);
    strip->setModelIndex (model);
    strip->timerCallback(); // publishes the circuit
    strips.push_back (std::move (strip));
    // prepared stays index-aligned with strips, so prepareToPlay can wait until the strip's first
    // runStripBlocks.
    prepared.push_back (false);
    return *strips.back();
}

PeerProcess& ConsoleBarTest::addPeerStrip (const std::string& trackName, int model)
{
    // The peer gets the fixture's root and the track name as arguments, and its first line must
    // start with "ready ".
    peers.push_back (std::make_unique<PeerProcess> (VELMOR_CHANNEL_STRIP_PEER_PATH, std::vector<std::string> { root, trackName }));
    auto& peer = *peers.back();
    const auto greeting = peer.readLine (PeerProcess::defaultReplyTimeoutMs);
    EXPECT_TRUE (greeting.has_value() && greeting->rfind ("ready ", 0) == 0) << "channel strip peer did not start";
    EXPECT_EQ (peer.request ("model " + std::to_string (model)), "ok");
    EXPECT_TRUE (waitUntil ([&] { return peerState (peer).model == model; }));
    return peer;
}

CompareStrip& ConsoleBarTest::openStrip()
{
    editor = std::make_unique<juce::Component> ("editor");
    editor->setSize (1056, 510);
    editor->addToDesktop (0);
    editor->setVisible (true);

    compareStrip = std::make_unique<CompareStrip> (
        bus->getConnection(), juce::Image (juce::Image::ARGB, 396, 204, true), [this] { ++connectRequests; },
        [this] { ++modelLinkChanges; });
    compareStrip->setBounds (55, 99, 947, 44);
    editor->addAndMakeVisible (*compareStrip);
    return *compareStrip;
}

void ConsoleBarTest::tickStrips()
{
    for (auto& strip : strips)
        strip->timerCallback();
}

void ConsoleBarTest::runStripBlocks()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t i = 0; i < strips.size(); ++i)
    {
        if (! prepared[i])
        {
            strips[i]->prepareToPlay (sampleRate, blockSize);
            prepared[i] = true;
        }

        // The one buffer is shared by every strip, so it is cleared before each processBlock and
        // each strip starts from silence.
        buffer.clear();
        strips[i]->processBlock (buffer, midi);
    }
}

bool ConsoleBarTest::waitFor (const std::function<bool()>& condition, bool withAudio)
{
    // Order within each attempt: timers first, so the strips publish their state, then audio, then
    // messages, so the condition sees a full round.
    return waitUntil ([&] {
        tickStrips();
        if (withAudio)
            runStripBlocks();
        deliverMessages();
        return condition();
    });
}

ConsoleBarTest::PeerState ConsoleBarTest::peerState (PeerProcess& peer)
{
    // A missing or empty field reads as "0", so a missing model gives 0 rather than the struct's
    // -1, and hold counts as true only for "1"; stoull and stoi throw on text that is not a
    // number.
    const auto reply = peer.request ("info");
    const auto field = [&] (const char* key) {
        const auto text = replyField (reply, key);
        return text.empty() ? std::string ("0") : text;
    };
    PeerState state;
    state.console = std::stoull (field ("console"));
    state.model = std::stoi (field ("model"));
    state.hold = field ("hold") == "1";
    state.token = std::stoull (field ("token"));
    return state;
}

// Builds one diagnostic line per row from its toggles and label, such as "Drums  (connected) | 4K
// | enabled off".
std::vector<juce::String> describeRows (ConnectPanel& panel)
{
    std::vector<juce::String> rows;
    for (int i = 0; i < panel.getNumRows(); ++i)
    {
        auto& protect = panel.getProtectToggle (i);
        rows.push_back (panel.getMembershipToggle (i).getButtonText() + " | " + panel.getModelLabel (i).getText() + " | "
                        + (protect.isEnabled() ? "enabled" : "disabled") + (protect.getToggleState() ? " on" : " off"));
    }
    return rows;
}
} // namespace velmor::testing
