// The 33 ms timer: side-meter ballistics and drawing states, what it asks to
// repaint, the level-match caption, the live PRE count and the backdrop
// built once per size and colour set.

#include "bus_editor_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "velmor/bus/editor/led_meter.h"
#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/kit/design/design_geometry.h"

#include <limits>

namespace velmor::testing
{
namespace
{
namespace busDesign = velmor::design::bus;
using velmor::bus::getLedMeterLook;
using velmor::bus::LedMeterLook;

// The meters have twenty segments over -60 to 0 dB, 3 dB each. For example, 0.0316 is -30 dB,
// which is 30 dB above the floor and lights 10 segments; an RMS of 0.5 is about -6 dB, which dims
// 54 / 3 = 18 segments.
TEST (BusLedMeter, SegmentsFollowTheMinus60To0DbScale)
{
    struct Case
    {
        const char* what;
        float peak, rms, hold;
        // lit is the number of peak segments, dim the number of RMS segments, and holdSegment the
        // index of the hold tip, or -1 when no tip is drawn.
        int lit, dim, holdSegment;
    };
    const Case cases[] = {
        { "silence lights nothing and has no hold tip", 0.0f, 0.0f, 0.0f, 0, 0, -1 },
        { "full scale lights all twenty, hold on top", 1.0f, 0.5f, 1.0f, 20, 18, 19 },
        { "-30 dB lights half", 0.0316228f, 0.0f, 0.0f, 10, 0, -1 },
        { "a hold at 0.001 or below draws no tip", 0.0f, 0.0f, 0.001f, 0, 0, -1 },
        { "RMS above a fallen peak still dims its segments", 0.01f, 0.1f, 0.1f, 7, 13, 13 },
        { "a reading that is not a number shows as silence", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0, 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both channels get the same value; the checks read the left channel for lit and hold and
        // the right channel for dim.
        const auto look = getLedMeterLook ({ c.peak, c.peak }, { c.rms, c.rms }, { c.hold, c.hold });
        EXPECT_EQ (look.lit[0], c.lit);
        EXPECT_EQ (look.rms[1], c.dim);
        EXPECT_EQ (look.hold[0], c.holdSegment);
    }
}

TEST (BusLedMeter, BallisticsRiseFallAndHold)
{
    velmor::bus::BusMeterState state;
    // Starting from zero, one tick takes input peaks 1.0 and 0.5 to 0.32 and 0.16, in proportion
    // to the reading, and takes RMS 1.0 to 0.12; the hold follows the peak up. The last two pairs
    // are left at zero.
    velmor::bus::stepMeterBallistics (state, { 1.0f, 0.5f }, { 1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (state.inputPeak[0], 0.32f);
    EXPECT_FLOAT_EQ (state.inputPeak[1], 0.16f);
    EXPECT_FLOAT_EQ (state.inputRms[0], 0.12f);
    EXPECT_FLOAT_EQ (state.inputHold[0], 0.32f);

    // After the signal stops, the hold decays by 0.985 per tick while the
    // peak falls faster.
    const float hold = state.inputHold[0];
    velmor::bus::stepMeterBallistics (state, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (state.inputHold[0], hold * 0.985f);
    EXPECT_LT (state.inputPeak[0], state.inputHold[0]);
}

TEST_F (BusEditorTest, OnlyWhatChangedIsRepainted)
{
    editor = openEditor();
    tick(); // the first tick draws everything once
    tick();
    EXPECT_TRUE (editor->getLastTickRepaints().isEmpty());

    // Converts a design layout rectangle into the form the repaint list holds, so the two can be
    // compared directly.
    const auto layoutRect = [this] (int index) {
        const auto r = editor->getCurrentLayout().rects[(size_t) index];
        return juce::Rectangle<int> (r.x, r.y, r.w, r.h);
    };

    // Only the input meter moves: only its rectangle is repainted.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().inputPeakLeft.store (0.5f);
    tick();
    ASSERT_EQ (editor->getLastTickRepaints().size(), 1);
    EXPECT_EQ (editor->getLastTickRepaints()[0], layoutRect (busDesign::inputMeter));

    // A new scoreboard value repaints the scoreboard.
    tick (40);
    // Writes a new maximum peak straight into the processor's readings, as the audio thread would.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().maxPeakDb.store (-6.0f);
    tick();
    EXPECT_TRUE (editor->getLastTickRepaints().contains (layoutRect (busDesign::scoreboard)));

    // On the options page nothing of the main page is repainted.
    editor->setOptionsVisible (! editor->isOptionsShown());
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().outputPeakLeft.store (0.9f);
    tick();
    EXPECT_FALSE (editor->getLastTickRepaints().contains (layoutRect (busDesign::outputMeter)));
    // ... but the meters keep being smoothed.
    EXPECT_GT (editor->getMeterState().outputPeak[0], 0.0f);
}

TEST_F (BusEditorTest, ScoreboardResetClearsTheHoldTipsAtOnce)
{
    // The readings are set before the editor opens, so its first ticks already see full scale.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().inputPeakLeft.store (1.0f);
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().outputPeakRight.store (1.0f);
    editor = openEditor();
    tick (10);
    // Ten ticks at the rates above lift the hold well past 0.5.
    ASSERT_GT (editor->getMeterState().inputHold[0], 0.5f);

    clickNow (button ("SCOREBOARD RESET"));
    // The reset clears the editor's hold tips during the click itself, with no tick needed.
    EXPECT_EQ (editor->getMeterState().inputHold[0], 0.0f);
    EXPECT_EQ (editor->getMeterState().outputHold[1], 0.0f);

    // The processor clears its own max peak with its next block.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().maxPeakDb.store (-3.0f);
    processor->prepareToPlay (48000.0, 256);
    // -3 dB is stored again after preparing, so the silent block that follows is what has to clear
    // it.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().maxPeakDb.store (-3.0f);
    // The options page's reset goes through the same request as the scoreboard key.
    editor->getOptionsPage()->onResetMeters();
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    juce::MidiBuffer midi;
    processor->processBlock (silence, midi);
    EXPECT_LE (processor->getMeterReadings().maxPeakDb.load(), -99.0f);
}

TEST_F (BusEditorTest, TheTimerCopiesTheLivePreCountAndTheLevelMatchState)
{
    editor = openEditor();
    // Stored directly into the readings; only a tick copies it into the editor.
    velmor::AudioPathAccess::chain (*processor).getMeterReadings().livePreCount.store (3);
    tick();
    EXPECT_EQ (editor->getPreLinkCount(), 3);
    set (velmor::bus::ids::meterView, 2.0f);
    // View 2, cell 3 is PRE LINK, which shows that count.
    EXPECT_EQ (editor->getScoreboardCells()[3].value, "3");

    set (velmor::bus::ids::gainMatch, 1.0f);
    tick();
    // After gain matching is switched on, the next tick changes the key's caption.
    EXPECT_EQ (button ("LEVEL MATCH").getButtonText(), "MATCHING");
}

TEST_F (BusEditorTest, TheBackdropIsResampledOncePerSizeColourSetAndPage)
{
    editor = openEditor();
    // Paints the whole editor into an off-screen image of its size, so each call runs a full
    // paint.
    auto paint = [this] {
        juce::Image target (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (target);
        editor->paintEntireComponent (g, true);
    };

    paint();
    paint();
    // A second paint of the same size and colours reuses the backdrop.
    EXPECT_EQ (editor->getBackdropBuildCount(), 1);

    editor->setColourSet (2, false);
    paint();
    paint();
    EXPECT_EQ (editor->getBackdropBuildCount(), 2);

    editor->setInterfaceSize (0, false);
    paint();
    editor->setOptionsVisible (! editor->isOptionsShown());
    paint();
    paint();
    // Changing the size and then the page each cause one rebuild, for four in all. The repeated
    // paint after the page switch adds none.
    EXPECT_EQ (editor->getBackdropBuildCount(), 4);
}
} // namespace
} // namespace velmor::testing
