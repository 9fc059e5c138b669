// The compare strip on a real mix bus: what it shows for each console
// condition, ORIGINAL and back shown as settling and then settled with real
// channel strips acknowledging, and the connect panel it owns closing with it.
#include "console_bar_fixture.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
using CompareStripConsoleTest = ConsoleBarTest;

// What a user reads on the strip. keysEnabled is true only when both CONNECT and A/B are enabled.
struct Shown
{
    juce::String state, left, right;
    bool keysEnabled;
};

Shown shown (CompareStrip& strip)
{
    return { strip.getStateLabel().getText(), strip.getLeftMatrix().getText(), strip.getRightMatrix().getText(),
             strip.getConnectKey().isEnabled() && strip.getCompareKey().isEnabled() };
}

TEST_F (CompareStripConsoleTest, OriginalAndBackIsShownAsSettlingThenSettled)
{
    auto& vocals = addStrip ("Vocals", 2);
    auto& bass = addStrip ("Bass", 5);
    // Drums runs in a separate process, so its acknowledgement arrives on its own schedule; Vocals
    // and Bass run in this process.
    auto& drums = addPeerStrip ("Drums", 7);
    // The request is sent to all three tokens, and 3 is the count the call returns for them.
    ASSERT_EQ (bus->getConnection().sendConnectRequests (
                   busConsole(), { vocals.getConnection().getToken(), bass.getConnection().getToken(), peerState (drums).token }),
               3);

    auto& strip = openStrip();
    ASSERT_TRUE (waitFor (
        [&] {
            // Each poll refreshes the strip, so the matrices reflect the current activity.
            strip.refreshState();
            return strip.getRightMatrix().getText() == "3 PROCESSING";
        },
        true));
    EXPECT_EQ (strip.getLeftMatrix().getText(), "PRE CONNECTED: 3");
    EXPECT_EQ (strip.getStateLabel().getText(), "PROCESSED");
    EXPECT_TRUE (strip.getCompareKey().getToggleState()) << "the A/B lamp is lit while processed";

    // The first pass switches to ORIGINAL and the second switches back to PROCESSED.
    for (const bool original : { true, false })
    {
        const juce::String side = original ? "ORIGINAL" : "PROCESSED";
        clickNow (strip.getCompareKey());
        EXPECT_EQ (strip.getStateLabel().getText(), side);
        EXPECT_EQ (strip.getCompareKey().getTitle(), "Console A/B: " + side);
        EXPECT_EQ (strip.getCompareKey().getToggleState(), ! original);
        // ORIGINAL uses the warm colour and PROCESSED the cyan one; the text changes at once,
        // before any strip has answered.
        EXPECT_EQ (strip.getStateLabel().findColour (juce::Label::textColourId),
                   juce::Colour (original ? 0xffeeb770 : 0xff4aded8));

        // This process's strips have heard nothing yet: one block each starts
        // their crossfade, so at least they are pending.
        runStripBlocks();
        strip.refreshState();
        const auto settling = strip.getRightMatrix().getText();
        EXPECT_TRUE (settling.endsWith (" PENDING")) << settling;
        // At least the two in-process strips are pending. Drums may already have answered, which
        // is why the count is not exact.
        EXPECT_GE (settling.getIntValue(), 2) << settling;

        ASSERT_TRUE (waitFor (
            [&] {
                strip.refreshState();
                return strip.getRightMatrix().getText() == "3 PROCESSING";
            },
            true))
            << side;
        EXPECT_EQ (strip.getStateLabel().getText(), side);
        // Once all three process again, the bus's own compare status matches the side that was
        // clicked.
        EXPECT_EQ (bus->getConnection().getCompareStatus().original, original);
    }
}

TEST_F (CompareStripConsoleTest, ShowsEachConsoleCondition)
{
    auto& strip = openStrip();
    EXPECT_EQ (shown (strip).left, "Click CONNECT to add a PRE");
    EXPECT_EQ (shown (strip).state, "PROCESSED");
    EXPECT_TRUE (shown (strip).keysEnabled);

    // A second mix bus in the same console.
    {
        // A second bus on the same console makes the test's bus a duplicate. It lives only inside
        // this block, so the later checks see it gone.
        VelmorBusAudioProcessor twin;
        ASSERT_TRUE (twin.selectConsole (busConsole()));
        strip.refreshState();
        EXPECT_EQ (shown (strip).left, "Duplicate BUS: new console in OPTIONS");
        EXPECT_EQ (shown (strip).state, "UNAVAILABLE");
        EXPECT_FALSE (shown (strip).keysEnabled);
        EXPECT_EQ (strip.getCompareKey().getTitle(), "Console A/B: unavailable");

        // A/B does nothing while disabled.
        strip.toggleCompare();
        EXPECT_FALSE (bus->getConnection().getCompareStatus().original);
    }

    // No console at all.
    ASSERT_TRUE (bus->selectConsole (0));
    strip.refreshState();
    EXPECT_EQ (shown (strip).left, "Choose a console in OPTIONS");
    EXPECT_EQ (shown (strip).right, "");
    EXPECT_EQ (shown (strip).state, "UNAVAILABLE");
    EXPECT_EQ (strip.getStateLabel().findColour (juce::Label::textColourId), juce::Colour (0xffa3a7a8));
    EXPECT_FALSE (shown (strip).keysEnabled);
    EXPECT_FALSE (strip.getCompareKey().getToggleState());
}

TEST_F (CompareStripConsoleTest, WithEveryToneEntryTakenTheStripSaysWhy)
{
    auto& strip = openStrip();
    EXPECT_TRUE (strip.getLeftMatrix().getTooltip().startsWith ("Console membership survives stopped playback."));

    // The test's bus holds one of the 32 tone entries; 31 more mix buses take the rest.
    std::vector<std::unique_ptr<console::Connection>> others;
    // Each of these Connections takes one tone entry; together with the test's bus they fill all
    // 32.
    for (int i = 0; i < 31; ++i)
        others.push_back (std::make_unique<console::Connection> (true, juce::String()));

    VelmorBusAudioProcessor late;
    ASSERT_FALSE (late.getConnection().hasToneEntry());
    // A strip built straight on the late bus's connection, without help or other collaborators,
    // shows why it cannot offer DRIVE / ALIVE.
    CompareStrip lateStrip (late.getConnection(), {}, nullptr, nullptr);
    EXPECT_EQ (shown (lateStrip).left, "PRE DRIVE / ALIVE unavailable");
    EXPECT_EQ (shown (lateStrip).state, "UNAVAILABLE");
    EXPECT_FALSE (shown (lateStrip).keysEnabled);
    EXPECT_TRUE (lateStrip.getLeftMatrix().getTooltip().startsWith ("All 32 BUS tone-control slots are in use"));
}

TEST (CompareStripTexts, FirstConditionThatAppliesWins)
{
    struct Case
    {
        const char* what;
        std::uint64_t consoleId;
        bool available, tone;
        CompareStatus status;
        PreActivity activity;
        const char* state;
        const char* left;
        const char* right;
    };
    const CompareStatus one { 1, false }, oneOriginal { 1, true }, two { 2, false };
    // The rows are ordered by precedence. "no tone entry" and "duplicate bus" have active strips
    // yet show UNAVAILABLE, because an earlier condition wins. In the last rows, activity { 3, 3,
    // 1 } reads as "2 PENDING" and { 3, 2, 2 } as "2 PROCESSING", while the left matrix still
    // counts 3 connected.
    const Case cases[] = {
        { "no console", 0, true, true, one, {}, "UNAVAILABLE", "Choose a console in OPTIONS", "" },
        { "console unavailable", 9, false, true, one, {}, "UNAVAILABLE", "Console unavailable", "" },
        { "no tone entry", 9, true, false, one, { 3, 3, 3 }, "UNAVAILABLE", "PRE DRIVE / ALIVE unavailable", "" },
        { "duplicate bus", 9, true, true, two, { 3, 3, 3 }, "UNAVAILABLE", "Duplicate BUS: new console in OPTIONS", "" },
        { "nobody connected", 9, true, true, one, {}, "PROCESSED", "Click CONNECT to add a PRE", "" },
        { "all settled", 9, true, true, one, { 3, 3, 3 }, "PROCESSED", "PRE CONNECTED: 3", "3 PROCESSING" },
        { "two pending", 9, true, true, oneOriginal, { 3, 3, 1 }, "ORIGINAL", "PRE CONNECTED: 3", "2 PENDING" },
        { "one stale", 9, true, true, one, { 3, 2, 2 }, "PROCESSED", "PRE CONNECTED: 3", "2 PROCESSING" },
    };

    for (const auto& c : cases)
    {
        const auto texts = bus::makeCompareStripTexts (c.consoleId, c.available, c.tone, c.status, c.activity);
        EXPECT_EQ (texts.state, c.state) << c.what;
        EXPECT_EQ (texts.left, c.left) << c.what;
        EXPECT_EQ (texts.right, c.right) << c.what;
        // available is derived from the state text alone: it is true for every state except
        // UNAVAILABLE.
        EXPECT_EQ (texts.available, juce::String (c.state) != "UNAVAILABLE") << c.what;

        // The display has capitals only: no word may need its lower case to
        // read right ("PREs" would show as "PRES").
        for (const auto& line : { texts.left, texts.right })
            EXPECT_FALSE (line.toUpperCase().containsWholeWord ("PRES")) << c.what;
    }
}

//==============================================================================
// The panel belongs to the strip: it never outlives it.
using ConnectPanelOwnershipTest = ConsoleBarTest;

TEST_F (ConnectPanelOwnershipTest, CloseAndAClickOutsideCloseThePanel)
{
    auto& strip = openStrip();
    // The count is taken before the panel opens; the call-out box adds one desktop window and runs
    // modally.
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();

    clickNow (strip.getConnectKey());
    ASSERT_NE (strip.getConnectPanel(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows + 1);
    EXPECT_TRUE (strip.getConnectPanelBox()->isCurrentlyModal());

    clickNow (strip.getConnectPanel()->getCloseKey());
    // CLOSE takes effect once queued messages run, and the window count returns to where it was.
    deliverMessages();
    EXPECT_EQ (strip.getConnectPanel(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);

    // A click elsewhere reaches the box as an input attempt while it is modal.
    clickNow (strip.getConnectKey());
    ASSERT_NE (strip.getConnectPanelBox(), nullptr);
    // With dismissal clicks not consumed, inputAttemptWhenModal acts like a click outside the box.
    strip.getConnectPanelBox()->setDismissalMouseClicksAreAlwaysConsumed (false);
    strip.getConnectPanelBox()->inputAttemptWhenModal();
    deliverMessages();
    EXPECT_EQ (strip.getConnectPanel(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
}

TEST_F (ConnectPanelOwnershipTest, ClosingTheEditorWithThePanelOpenClosesItAtOnce)
{
    addStrip ("Vocals", 2);

    for (int round = 0; round < 20; ++round)
    {
        auto& strip = openStrip();
        // The editor is not counted, because it is reset before the comparison.
        const int desktopWindows = juce::Desktop::getInstance().getNumComponents() - 1; // without the editor
        clickNow (strip.getConnectKey());
        juce::Component::SafePointer<ConnectPanel> panel (strip.getConnectPanel());
        juce::Component::SafePointer<juce::CallOutBox> box (strip.getConnectPanelBox());
        ASSERT_NE (panel, nullptr);

        // Half the rounds leave a dismissal in flight, as a CLOSE click just
        // before the window closes does.
        if (round % 2 == 1)
            panel->closePanel();

        // Destroying the strip removes the panel and its box at once, with no messages delivered,
        // even when a dismissal is still queued.
        compareStrip.reset();
        EXPECT_EQ (panel, nullptr) << round;
        EXPECT_EQ (box, nullptr) << round;
        editor.reset();
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows) << round;

        // The processor (and its Connection) go right after; what was still
        // queued for the panel finds nothing.
        if (round == 19)
            bus.reset();
        deliverMessages();
    }
}

TEST_F (ConnectPanelOwnershipTest, ANewPanelReplacesTheOpenOne)
{
    auto& strip = openStrip();
    clickNow (strip.getConnectKey());
    juce::Component::SafePointer<ConnectPanel> first (strip.getConnectPanel());
    // closePanel only queues a dismissal; the panel still exists when the next one is requested.
    first->closePanel(); // its dismissal is still queued when the next one opens

    // Opening a new panel destroys the old one immediately.
    strip.showConnectPanel();
    EXPECT_EQ (first, nullptr);
    auto* second = strip.getConnectPanel();
    ASSERT_NE (second, nullptr);

    deliverMessages();
    EXPECT_EQ (strip.getConnectPanel(), second) << "the old dismissal does not close the new panel";
}

TEST_F (ConnectPanelOwnershipTest, APanelWhoseStripIsGoneDoesNothing)
{
    addStrip ("Vocals", 2);
    bool ownerAlive = true;
    // The panel asks the callback whether its owner still exists; once it answers false, the
    // panel's actions stop.
    ConnectPanel panel (bus->getConnection(), {}, nullptr, [&] { return ownerAlive; }, nullptr);
    ASSERT_EQ (panel.getNumRows(), 1);
    // A pending selection that APPLY would send if the owner were still alive.
    panel.getMembershipToggle (0).setToggleState (true, juce::dontSendNotification);

    ownerAlive = false;
    clickNow (panel.getApplyKey());
    clickNow (panel.getRefreshKey());
    EXPECT_EQ (panel.getNumRows(), 1);
    EXPECT_TRUE (panel.getMembershipToggle (0).getToggleState());
    // Neither APPLY nor refresh changed the rows, the toggle or the status text.
    EXPECT_EQ (panel.getStatusText(), "Changes take effect with APPLY. CLOSE cancels this selection.");

    panel.timerCallback();
    EXPECT_FALSE (panel.isTimerRunning());
    tickStrips();
    // The strip never joined the console, so APPLY reached nothing.
    EXPECT_EQ (strips[0]->getCurrentConsoleId(), 0u);
}

TEST_F (ConnectPanelOwnershipTest, ThePanelFollowsTheEditorsHelpState)
{
    auto& strip = openStrip();
    clickNow (strip.getConnectKey());
    EXPECT_EQ (strip.getConnectPanel()->getHelp(), nullptr) << "no editor help to follow";
    strip.closeConnectPanel();

    // The panel reads the editor's help properties when it opens, so these are set before the
    // click.
    editor->getProperties().set ("velmorHelpActive", true);
    editor->getProperties().set ("velmorHelpLanguage", 2);
    clickNow (strip.getConnectKey());
    auto* help = strip.getConnectPanel()->getHelp();
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->isActive());
    EXPECT_EQ (help->getLanguage(), 2);
    // The help overlay is a child of the panel, so it is destroyed along with the panel.
    EXPECT_EQ (help->getParentComponent(), strip.getConnectPanel());
}
} // namespace
} // namespace velmor::testing
