// The processor's timer and the console link: requests from a mix bus, Dod
// Uduv across the channel strips of a console, the model link, finished gain
// matches and the track name.
#include "processor_test_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "pre/processor/mix_link_registry.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
using velmor::console::Connection;
using velmor::pre::MixLinkRegistry;

// These tests drive each processor's timer by hand, and they use Connection objects to stand in
// for mix buses of a console.
class ConsoleTimerTest : public ProcessorTest
{
protected:
    // Connect and disconnect requests address a channel strip by this token.
    static std::uint64_t tokenOf (const VelmorPreAudioProcessor& processor) { return processor.getConnection().getToken(); }

    // Ticks until the next request tick (ticks counted 0, 6, 12, ...) has run.
    static void tickThroughRequests (VelmorPreAudioProcessor& processor) { tick (processor, 6); }
};

TEST_F (ConsoleTimerTest, AMixBusConnectsAndDisconnectsAChannelStrip)
{
    constexpr std::uint64_t console = 0x5a11;
    auto pre = makeProcessor();
    Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (console));

    // The return of 1 counts the one token the request was sent for.
    ASSERT_EQ (bus.sendConnectRequests (console, { tokenOf (*pre) }), 1);
    tick (*pre); // the first tick serves requests
    EXPECT_EQ (pre->getCurrentConsoleId(), console);

    // Joining switches Dod Uduv on for the console; the parameter follows
    // on the next tick.
    EXPECT_TRUE (pre->isMixLinkActive());
    // isMixLinkActive changes at once, but the "mixlink" parameter is only written on a tick.
    tick (*pre);
    EXPECT_FLOAT_EQ (value (*pre, "mixlink"), 1.0f);

    // A disconnect from another mix bus of the console is discarded...
    Connection secondBus (true, {});
    ASSERT_TRUE (secondBus.joinConsole (console));
    // Two mix buses are now in the console, so a disconnect from either one is dropped.
    bus.sendDisconnectRequests (console, { tokenOf (*pre) });
    tickThroughRequests (*pre);
    EXPECT_EQ (pre->getCurrentConsoleId(), console);

    // ...and honoured from the console's one live mix bus.
    ASSERT_TRUE (secondBus.joinConsole (0x777));
    ASSERT_EQ (bus.sendDisconnectRequests (console, { tokenOf (*pre) }), 1);
    tickThroughRequests (*pre);
    EXPECT_EQ (pre->getCurrentConsoleId(), 0u);
    EXPECT_FALSE (pre->isMixLinkActive());
}

TEST_F (ConsoleTimerTest, RequestsAreServedOnlyOnEverySixthTick)
{
    constexpr std::uint64_t console = 0x6006;
    auto pre = makeProcessor();
    Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (console));

    // The tick counter starts at 0, so a request sent after tick 0 waits five ticks and is served
    // on tick 6.
    tick (*pre); // tick 0 passes without a request
    ASSERT_EQ (bus.sendConnectRequests (console, { tokenOf (*pre) }), 1);
    tick (*pre, 5); // ticks 1 to 5
    EXPECT_EQ (pre->getCurrentConsoleId(), 0u);
    tick (*pre); // tick 6
    EXPECT_EQ (pre->getCurrentConsoleId(), console);
}

TEST_F (ConsoleTimerTest, AConnectRequestForAConsoleWithTwoMixBusesIsDropped)
{
    constexpr std::uint64_t console = 0x2b2b;
    auto pre = makeProcessor();
    Connection bus (true, {});
    Connection twin (true, {});
    ASSERT_TRUE (bus.joinConsole (console));
    ASSERT_TRUE (twin.joinConsole (console));

    ASSERT_EQ (bus.sendConnectRequests (console, { tokenOf (*pre) }), 1);
    tick (*pre);
    EXPECT_EQ (pre->getCurrentConsoleId(), 0u);

    // The request is gone: once the twin has left, nothing is joined.
    ASSERT_TRUE (twin.joinConsole (0));
    tickThroughRequests (*pre);
    EXPECT_EQ (pre->getCurrentConsoleId(), 0u);
}

TEST_F (ConsoleTimerTest, MixLinkReachesEveryChannelStripOfTheConsoleAndNoOther)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    auto c = makeProcessor();
    auto d = makeProcessor();
    // a, b and d share console 0xa; c is alone in 0xb.
    ASSERT_TRUE (a->selectConsole (0xa));
    ASSERT_TRUE (b->selectConsole (0xa));
    ASSERT_TRUE (c->selectConsole (0xb));
    ASSERT_TRUE (d->selectConsole (0xa));

    // Switching the link on from a reaches every strip of 0xa immediately, but not c in 0xb.
    a->setMixLinkForConsole (true);
    EXPECT_TRUE (a->isMixLinkActive());
    EXPECT_TRUE (b->isMixLinkActive());
    EXPECT_FALSE (c->isMixLinkActive());

    // d moves to another console before its timer runs: the value is dropped.
    ASSERT_TRUE (d->selectConsole (0xb));

    // Each processor writes its parameter from the console it is in when its own timer runs.
    for (auto* p : { a.get(), b.get(), c.get(), d.get() })
        tick (*p);

    EXPECT_FLOAT_EQ (value (*a, "mixlink"), 1.0f);
    EXPECT_FLOAT_EQ (value (*b, "mixlink"), 1.0f);
    EXPECT_FLOAT_EQ (value (*c, "mixlink"), 0.0f);
    EXPECT_FLOAT_EQ (value (*d, "mixlink"), 0.0f);

    // Switching the link off from b turns it off for a as well, since they share console 0xa.
    b->setMixLinkForConsole (false);
    tick (*a);
    tick (*b);
    EXPECT_FLOAT_EQ (value (*a, "mixlink"), 0.0f);
    EXPECT_FLOAT_EQ (value (*b, "mixlink"), 0.0f);
    EXPECT_FALSE (a->isMixLinkActive());
}

TEST_F (ConsoleTimerTest, ConsoleZeroIsNeverLinked)
{
    auto pre = makeProcessor();
    // Console 0 is no console at all, so the request is refused both in the flag and in the
    // registry.
    pre->setMixLinkForConsole (true);
    tick (*pre);
    EXPECT_FALSE (pre->isMixLinkActive());
    EXPECT_FLOAT_EQ (value (*pre, "mixlink"), 0.0f);
    EXPECT_FALSE (MixLinkRegistry::instance().isGroupLinked (0));
}

TEST_F (ConsoleTimerTest, RegistrySlotsAreStampedAndFreedWithTheirProcessor)
{
    auto& registry = MixLinkRegistry::instance();
    auto linked = makeProcessor();
    ASSERT_TRUE (linked->selectConsole (0xc0));
    linked->setMixLinkForConsole (true);
    EXPECT_EQ (registry.getLinkedCount(), 1);

    VelmorPreAudioProcessor probe;
    // registerInstance hands out a slot and a generation, and unregistering with both frees that
    // slot again.
    const auto first = registry.registerInstance (probe);
    registry.unregisterInstance (probe, first.slot, first.generation);

    // Destroying the linked processor removes its registration, so the linked count and group 0xc0
    // both drop.
    linked.reset();
    EXPECT_EQ (registry.getLinkedCount(), 0);
    EXPECT_FALSE (registry.isGroupLinked (0xc0));

    // A freed slot is taken again under a new generation; the old stamp no
    // longer reaches it.
    const auto second = registry.registerInstance (probe);
    EXPECT_GE (second.slot, 0);
    EXPECT_NE (second.generation, first.generation);
    // A stale generation does not match the slot, so this update is ignored and the group stays
    // unlinked.
    registry.updateSlot (second.slot, first.generation, true, 0xc0);
    EXPECT_FALSE (registry.isGroupLinked (0xc0));
    // The current generation matches, so this update links the group.
    registry.updateSlot (second.slot, second.generation, true, 0xc0);
    EXPECT_TRUE (registry.isGroupLinked (0xc0));
    registry.unregisterInstance (probe, second.slot, second.generation);
    EXPECT_EQ (registry.getLinkedCount(), 0);
}

TEST_F (ConsoleTimerTest, BeyondAllSlotsAChannelStripStillReceivesTheMixLink)
{
    auto& registry = MixLinkRegistry::instance();
    VelmorPreAudioProcessor filler;
    std::vector<MixLinkRegistry::Registration> taken;

    // Every slot is taken by filler, so late gets no slot of its own.
    for (int i = 0; i < MixLinkRegistry::slotCount; ++i)
        taken.push_back (registry.registerInstance (filler));

    auto late = makeProcessor();
    ASSERT_TRUE (late->selectConsole (0xd0));
    registry.setGroupLinked (true, 0xd0);
    // Even without a slot, late reads the group link on its tick and sets its parameter.
    tick (*late);
    EXPECT_FLOAT_EQ (value (*late, "mixlink"), 1.0f);

    // The slots are freed so that the shared registry is left empty for later tests.
    for (const auto& r : taken)
        registry.unregisterInstance (filler, r.slot, r.generation);
}

TEST_F (ConsoleTimerTest, TheFirstBlockAfterAConsoleChangeFilesTheMixLinkUnderTheNewConsole)
{
    constexpr std::uint64_t left = 0xe1, joined = 0xe2;
    auto& registry = MixLinkRegistry::instance();
    auto pre = makeProcessor();
    // The parameter is on before playback, so each block has a linked state to file in the
    // registry.
    set (*pre, "mixlink", 1.0f);
    pre->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // The buffer is cleared before each call, so every block is silence; only the registry entry
    // matters here.
    const auto playOneBlock = [&] {
        buffer.clear();
        pre->processBlock (buffer, midi);
    };

    ASSERT_TRUE (pre->selectConsole (left));
    playOneBlock();
    // The registry entry is filed from processBlock, with no tick involved.
    EXPECT_TRUE (registry.isGroupLinked (left));

    // The block right after the change already counts in the console it
    // runs in, and no longer in the one it left.
    ASSERT_TRUE (pre->selectConsole (joined));
    playOneBlock();
    EXPECT_TRUE (registry.isGroupLinked (joined));
    EXPECT_FALSE (registry.isGroupLinked (left));

    // Pairs with prepareToPlay above.
    pre->releaseResources();
}

TEST_F (ConsoleTimerTest, TheModelLinkReachesOnlyUnheldChannelStrips)
{
    constexpr std::uint64_t console = 0x3ee;
    Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (console));
    // The model link is switched on for the console by the mix bus.
    ASSERT_TRUE (bus.setConsoleModelLink (true));

    auto source = makeProcessor();
    auto held = makeProcessor();
    auto free = makeProcessor();
    for (auto* p : { source.get(), held.get(), free.get() })
        ASSERT_TRUE (p->selectConsole (console));
    // held protects its model, so the link must pass it by.
    held->getConnection().setModelProtected (true);

    source->setModelIndex (5);
    // The source's own model changes at once; the other strips pick it up on their ticks.
    EXPECT_EQ (source->getModelIndex(), 5);

    tick (*held);
    tick (*free);
    EXPECT_EQ (free->getModelIndex(), 5);
    // held keeps the default model 0.
    EXPECT_EQ (held->getModelIndex(), 0);
}

TEST_F (ConsoleTimerTest, AFinishedGainMatchIsWrittenToOutputAndSwitchesItselfOff)
{
    struct Case { const char* name; bool done, success; float output; float gainMatch; };
    // Each case sets output to 2 dB, switches levelmatch on, and leaves a measured result of -3.5
    // dB.
    const Case cases[] = {
        { "success writes the matched level", true, true, -3.5f, 0.0f },
        { "failure leaves the output alone", true, false, 2.0f, 0.0f },
        { "nothing finished, nothing changes", false, true, 2.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto pre = makeProcessor();
        set (*pre, "output", 2.0f);
        set (*pre, "levelmatch", 1.0f);

        // As the audio path leaves a finished measurement.
        velmor::AudioPathAccess::gainMatch (*pre).resultDb = -3.5f;
        velmor::AudioPathAccess::gainMatch (*pre).success = c.success;
        velmor::AudioPathAccess::gainMatch (*pre).done = c.done;
        tick (*pre);

        EXPECT_FLOAT_EQ (value (*pre, "output"), c.output);
        EXPECT_FLOAT_EQ (value (*pre, "levelmatch"), c.gainMatch);
        if (c.done)
        {
            // After a finished measurement the success flag is cleared as well.
            EXPECT_FALSE (velmor::AudioPathAccess::gainMatch (*pre).success.load());
        }
        // done is false afterwards in every case, whether or not a measurement had finished.
        EXPECT_FALSE (velmor::AudioPathAccess::gainMatch (*pre).done.load());
    }
}

TEST_F (ConsoleTimerTest, ATrackNameIsPublishedAndAnEmptyOneCountsAsNoName)
{
    auto pre = makeProcessor();
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Kick In";
    pre->updateTrackProperties (properties);
    EXPECT_EQ (pre->getConnection().getDisplayName(), "Kick In");

    Connection bus (true, {});
    // This test's processor is the only one listed, under its track name.
    const auto listed = bus.listConsolePres();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed.front().name, "Kick In");

    // A colour-only update arrives with an empty name: the name stays.
    juce::AudioProcessor::TrackProperties colourOnly;
    // Only the colour is set, so the name field of the update is empty.
    colourOnly.colour = juce::Colours::red;
    pre->updateTrackProperties (colourOnly);
    EXPECT_EQ (pre->getConnection().getDisplayName(), "Kick In");
}
} // namespace
} // namespace velmor::testing
