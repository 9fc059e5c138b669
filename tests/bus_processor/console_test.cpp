// The mix bus as the centre of its console: a console of its own, the tone
// its channel strips follow from the moment it exists, its timer and track
// name, and the strips' telemetry it reads.
#include "bus_processor_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "velmor/console/timing.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
using BusConsoleTest = BusProcessorTest;

// Plays count blocks of 480 stereo samples of a 0.2-amplitude sine. The phase runs on across
// blocks (b * 480 + i), so the signal has no jump at a block edge. The buffer is refilled every
// block because processing rewrites it in place. With bypassed set, the blocks go through
// processBlockBypassed instead.
void runBlocks (VelmorBusAudioProcessor& bus, int count, bool bypassed = false)
{
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (c, i, 0.2f * std::sin (0.03f * (float) (b * 480 + i)));
        if (bypassed)
            bus.processBlockBypassed (buffer, midi);
        else
            bus.processBlock (buffer, midi);
    }
}
} // namespace

TEST_F (BusConsoleTest, EveryNewMixBusStartsAConsoleOfItsOwn)
{
    // Each bus is built straight into a console id that is nonzero and differs from every other
    // bus's. Its connection already holds the tone entry that strips read.
    VelmorBusAudioProcessor first, second;
    EXPECT_NE (first.getCurrentConsoleId(), 0u);
    EXPECT_NE (second.getCurrentConsoleId(), 0u);
    EXPECT_NE (first.getCurrentConsoleId(), second.getCurrentConsoleId());
    EXPECT_TRUE (first.getConnection().hasToneEntry());
}

TEST_F (BusConsoleTest, StripsFollowTheKnobsFromTheStartAfterAStateLoadAndAfterAJoin)
{
    VelmorBusAudioProcessor bus;
    // Built: the defaults (0 dB, 150 %), not the neutral 1.0.
    auto tone = toneSeenByAStrip (bus);
    EXPECT_FLOAT_EQ (tone.preDriveDb, 0.0f);
    EXPECT_FLOAT_EQ (tone.aliveAmount, 1.5f);

    // A state load: the strips of the console the bus is in follow the
    // loaded knobs.
    VelmorBusAudioProcessor source;
    set (source, "predrive", 7.5f);
    set (source, "aliveamount", 220.0f);
    // The source's chunk is turned back into XML. Removing consoleGroup leaves the bus in its own
    // console, because a state without that property keeps the current console.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (source).getData(), (int) saveState (source).getSize());
    xml->removeAttribute ("consoleGroup");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    loadState (bus, chunk);
    tone = toneSeenByAStrip (bus);
    EXPECT_FLOAT_EQ (tone.preDriveDb, 7.5f);
    // 220 % reaches the strips as 2.2, the percentage times 0.01, and 7.5 dB passes through
    // unchanged.
    EXPECT_FLOAT_EQ (tone.aliveAmount, 2.2f);

    // Joining another console takes the values along.
    ASSERT_TRUE (bus.selectConsole (0x7ac));
    tone = toneSeenByAStrip (bus);
    EXPECT_FLOAT_EQ (tone.preDriveDb, 7.5f);
}

TEST_F (BusConsoleTest, ToneValuesAreHeldToTheirRanges)
{
    VelmorBusAudioProcessor bus;
    struct Case { float preDrive, aliveAmount, expectedDrive, expectedAlive; };
    // Out-of-range inputs are held to the limits: 30 dB becomes 24 (the top of Pre Drive) and -1
    // dB becomes 0. 500 % gives 4.0 (400 %) and 0 % gives 0.
    const Case cases[] { { 30.0f, 150.0f, 24.0f, 1.5f }, { -1.0f, 500.0f, 0.0f, 4.0f }, { 12.0f, 0.0f, 12.0f, 0.0f } };
    for (const auto& c : cases)
    {
        // Straight into the listener, as a host's automation would call it.
        bus.getParameterState().getRawParameterValue ("predrive")->store (c.preDrive);
        bus.getParameterState().getRawParameterValue ("aliveamount")->store (c.aliveAmount);
        bus.parameterChanged ("predrive", c.preDrive);
        const auto tone = toneSeenByAStrip (bus);
        EXPECT_FLOAT_EQ (tone.preDriveDb, c.expectedDrive) << c.preDrive;
        EXPECT_FLOAT_EQ (tone.aliveAmount, c.expectedAlive) << c.aliveAmount;
    }
}

TEST_F (BusConsoleTest, OriginalBringsTheBusToItsDelayedInputAndBack)
{
    VelmorBusAudioProcessor bus;
    bus.setPlayConfigDetails (2, 2, 48000.0, 480);
    bus.prepareToPlay (48000.0, 480);
    ASSERT_GT (bus.getLatencySamples(), 61);
    runBlocks (bus, 10);

    // With compare on (ORIGINAL) the frame's mix reads 0, the delayed dry input. Switching it off
    // brings the mix back to 1; both are read after ten further blocks.
    ASSERT_TRUE (bus.getConnection().setCompareState (true));
    runBlocks (bus, 10);
    EXPECT_EQ (velmor::AudioPathAccess::frame (bus).getMix(), 0.0f);
    ASSERT_TRUE (bus.getConnection().setCompareState (false));
    runBlocks (bus, 10);
    EXPECT_EQ (velmor::AudioPathAccess::frame (bus).getMix(), 1.0f);

    // A state load returns the console to PROCESSED.
    ASSERT_TRUE (bus.getConnection().setCompareState (true));
    // Saving and reloading while in ORIGINAL clears the original flag.
    loadState (bus, saveState (bus));
    EXPECT_FALSE (bus.getConnection().getCompareStatus().original);
}

TEST_F (BusConsoleTest, TheBusReadsItsStripsTelemetryAndMixLinkOffIgnoresIt)
{
    VelmorBusAudioProcessor bus;
    bus.setPlayConfigDetails (2, 2, 48000.0, 480);
    bus.prepareToPlay (48000.0, 480);
    set (bus, "breathe", 2.0f);

    std::vector<std::unique_ptr<console::Connection>> strips;
    // Each strip opens a block stamped with the millisecond counter, publishes live telemetry
    // (true, 0.8) and closes the block, as a strip's audio thread does once per block.
    const auto publish = [&] {
        for (auto& strip : strips)
        {
            auto& audio = strip->audioSide();
            audio.beginBlock (console::timing::millisecondCounter());
            audio.publishTelemetry (true, 0.8f, console::timing::millisecondCounter());
            audio.endBlock();
        }
    };
    for (int i = 0; i < 3; ++i)
    {
        // The strips are bare connections with no processor behind them, each joined to the bus's
        // own console id.
        strips.push_back (std::make_unique<console::Connection> (false, juce::String()));
        ASSERT_TRUE (strips.back()->joinConsole (bus.getCurrentConsoleId()));
    }

    publish();
    runBlocks (bus, 4);
    // After four blocks the bus counts all three strips as live.
    EXPECT_EQ (bus.getMeterReadings().livePreCount.load(), 3);

    set (bus, "mixlink", 0.0f);
    publish();
    runBlocks (bus, 4);
    // With mixlink off, the strips keep publishing but the bus counts none of them.
    EXPECT_EQ (bus.getMeterReadings().livePreCount.load(), 0);

    for (auto& strip : strips)
        strip->audioSide().releaseEntries();
}

TEST_F (BusConsoleTest, AFinishedGainMatchIsWrittenToOutputAndSwitchesItselfOff)
{
    VelmorBusAudioProcessor bus;
    bus.setPlayConfigDetails (2, 2, 48000.0, 480);
    bus.prepareToPlay (48000.0, 480);
    // Output starts at 2 dB so that the match's rewrite of it can be seen.
    set (bus, "output", 2.0f);
    set (bus, "gainmatch", 1.0f);

    // Programme well above the gate for longer than a measurement needs.
    runBlocks (bus, 100);
    // No message loop runs in these tests, so three ticks are called by hand to let the timer
    // finish the match.
    for (int tick = 0; tick < 3; ++tick)
        bus.timerCallback();

    EXPECT_FLOAT_EQ (value (bus, "gainmatch"), 0.0f);
    EXPECT_EQ (bus.getGainMatchCount(), 1);
    EXPECT_TRUE (bus.didLastGainMatchSucceed());
    // A finished match leaves one success on the count and switches Gain Match back off. It also
    // moves Output away from 2 dB.
    EXPECT_NE (value (bus, "output"), 2.0f);
}

TEST_F (BusConsoleTest, ATrackNameIsPublishedAndAnEmptyOneCountsAsNoName)
{
    VelmorBusAudioProcessor bus;
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Drums";
    bus.updateTrackProperties (properties);
    EXPECT_EQ (bus.getConnection().getDisplayName(), "Drums");
    // An empty name leaves the last published name in place.
    properties.name = {};
    bus.updateTrackProperties (properties);
    EXPECT_EQ (bus.getConnection().getDisplayName(), "Drums");
}

TEST_F (BusConsoleTest, TheTransformerModelLoadsAndHasNoErrorText)
{
    VelmorBusAudioProcessor bus;
    // The model is not loaded at construction. prepareToPlay (here 96 kHz, 256 samples) brings it
    // to ready without error text.
    EXPECT_EQ (bus.getModelLoadState(), velmor::ModelLoadState::none);
    bus.prepareToPlay (96000.0, 256);
    EXPECT_EQ (bus.getModelLoadState(), velmor::ModelLoadState::ready);
    EXPECT_TRUE (bus.getModelError().isEmpty());
}
} // namespace velmor::testing
