// The connect panel on a real mix bus with real channel strips, two in this
// process and one in a process of its own: what it lists, and that connect,
// disconnect, MODEL LINK and model protection reach the right channel strips.
#include "console_bar_fixture.h"

#include "velmor/kit/design/help_texts.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
// Adds to the console bar fixture the steps to open the connect panel and to find its rows by the
// listed name, so the tests never depend on the order in which the panel lists the strips.
class ConnectPanelConsoleTest : public ConsoleBarTest
{
protected:
    // Reuses the compare strip when a test opens the panel a second time, and builds one
    // otherwise. It refreshes the strip's state, clicks CONNECT at once with clickNow, and returns
    // the panel that click opened.
    ConnectPanel& openPanel()
    {
        auto& strip = compareStrip != nullptr ? *compareStrip : openStrip();
        strip.refreshState();
        clickNow (strip.getConnectKey());
        EXPECT_NE (strip.getConnectPanel(), nullptr);
        return *strip.getConnectPanel();
    }

    // REFRESH until the rows show what `condition` wants.
    bool refreshUntil (ConnectPanel& panel, const std::function<bool()>& condition)
    {
        // Each waitFor attempt first ticks the strips and delivers messages, then clicks REFRESH
        // and tests the condition, so the rows are rebuilt from the latest listing before every
        // check; the result is false if waitFor gives up.
        return waitFor ([&] {
            clickNow (panel.getRefreshKey());
            return condition();
        });
    }

    // Linear search over the listed names that returns the first match, or -1 when the name is
    // absent; with two strips of the same name only the first row is found, which is why the
    // Guitar test matches rows by token instead.
    static int rowOf (ConnectPanel& panel, const juce::String& name)
    {
        for (int i = 0; i < panel.getNumRows(); ++i)
            if (panel.getEntries()[(size_t) i].name == name)
                return i;
        return -1;
    }

    // True only when every given name has a row; rows not named are ignored, and an empty name
    // list gives true.
    static bool lists (ConnectPanel& panel, std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            if (rowOf (panel, name) < 0)
                return false;
        return true;
    }
};

// Two strips in this process and one peer strip, on circuits 2, 5 and 7. The panel need not list
// all three at its first opening, so REFRESH is repeated until three rows show.
TEST_F (ConnectPanelConsoleTest, ListsTheLiveChannelStripsWithNamesAndCircuits)
{
    addStrip ("Vocals", 2);
    addStrip ("Bass", 5);
    addPeerStrip ("Drums", 7);

    auto& panel = openPanel();
    ASSERT_TRUE (refreshUntil (panel, [&] { return panel.getNumRows() == 3; }));

    // Pairs each strip with the model text its circuit should show: 2 as GR, 5 as 25 and 7 as 4K.
    struct Expected
    {
        const char* name;
        const char* model;
    };
    for (const auto& e : { Expected { "Vocals", "GR" }, Expected { "Bass", "25" }, Expected { "Drums", "4K" } })
    {
        const int row = rowOf (panel, e.name);
        ASSERT_GE (row, 0) << e.name;
        // Free strips: ticked off, can be ticked, nothing to protect yet.
        EXPECT_EQ (panel.getMembershipToggle (row).getButtonText(), e.name);
        EXPECT_FALSE (panel.getMembershipToggle (row).getToggleState()) << e.name;
        EXPECT_TRUE (panel.getMembershipToggle (row).isEnabled()) << e.name;
        EXPECT_TRUE (panel.getMembershipToggle (row).getTooltip().endsWith (" / Tick and APPLY to connect.")) << e.name;
        EXPECT_EQ (panel.getModelLabel (row).getText(), e.model) << e.name;
        EXPECT_FALSE (panel.getProtectToggle (row).isEnabled()) << e.name;
    }
    EXPECT_EQ (panel.getStatusText(), "Changes take effect with APPLY. CLOSE cancels this selection.");

    // The MODEL column follows a circuit change while the panel is open.
    ASSERT_EQ (peers[0]->request ("model 0"), "ok");
    // No timer runs in this fixture, so the panel's timerCallback is called by hand on each
    // attempt, and the Drums row is looked up afresh each time. The peer's circuit 0 should show
    // as 12.
    ASSERT_TRUE (waitFor ([&] {
        panel.timerCallback();
        return panel.getModelLabel (rowOf (panel, "Drums")).getText() == "12";
    }));
}

// With no strips at all, APPLY has nothing to send, and unlike a successful APPLY it leaves the
// panel open.
TEST_F (ConnectPanelConsoleTest, WithoutChannelStripsTheListIsEmptyAndApplySendsNothing)
{
    auto& panel = openPanel();
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_EQ (panel.getStatusText(), "No PREs found. Insert PRE, then REFRESH.");

    clickNow (panel.getApplyKey());
    EXPECT_EQ (panel.getStatusText(), "No changes sent. Review the selection, or REFRESH and try again.");
    // Queued messages are delivered before the check, so a close posted through the queue would
    // already have happened.
    deliverMessages();
    EXPECT_EQ (compareStrip->getConnectPanel(), &panel) << "the panel stays open";
}

TEST_F (ConnectPanelConsoleTest, ConnectAndDisconnectReachTheChannelStrips)
{
    auto& vocals = addStrip ("Vocals", 2);
    auto& bass = addStrip ("Bass", 5);
    auto& drums = addPeerStrip ("Drums", 7);

    {
        auto& panel = openPanel();
        ASSERT_TRUE (refreshUntil (panel, [&] { return panel.getNumRows() == 3; }));
        // dontSendNotification sets the tick without running the toggle's callback; the "2 changes
        // sent" status shows that APPLY reads the toggle states themselves.
        panel.getMembershipToggle (rowOf (panel, "Vocals")).setToggleState (true, juce::dontSendNotification);
        panel.getMembershipToggle (rowOf (panel, "Drums")).setToggleState (true, juce::dontSendNotification);

        clickNow (panel.getApplyKey());
        EXPECT_EQ (panel.getStatusText(), "2 changes sent. REFRESH to check the PREs.");
        EXPECT_EQ (connectRequests, 1) << "DOD UDUV is switched on once";
    }
    // A successful APPLY closes the panel only once messages are delivered, so they are delivered
    // before checking that the panel is gone.
    deliverMessages();
    EXPECT_EQ (compareStrip->getConnectPanel(), nullptr) << "a successful APPLY closes the panel";

    // Vocals is checked in this process and Drums through the peer's info reply; Bass, left
    // unticked, keeps console id 0.
    ASSERT_TRUE (waitFor ([&] { return vocals.getCurrentConsoleId() == busConsole() && peerState (drums).console == busConsole(); }));
    EXPECT_EQ (bass.getCurrentConsoleId(), 0u);

    // The second openPanel reuses compareStrip and gets a new panel; REFRESH is repeated until
    // both connected strips carry the "  (connected)" suffix.
    auto& panel = openPanel();
    ASSERT_TRUE (refreshUntil (panel, [&] {
        return lists (panel, { "Vocals", "Bass", "Drums" })
            && panel.getMembershipToggle (rowOf (panel, "Drums")).getButtonText() == "Drums  (connected)"
            && panel.getMembershipToggle (rowOf (panel, "Vocals")).getButtonText() == "Vocals  (connected)";
    }));
    const int drumsRow = rowOf (panel, "Drums");
    EXPECT_TRUE (panel.getMembershipToggle (drumsRow).getToggleState());
    EXPECT_TRUE (panel.getMembershipToggle (drumsRow).getTooltip().endsWith (" / Untick and APPLY to disconnect."));
    EXPECT_EQ (panel.getMembershipToggle (rowOf (panel, "Bass")).getButtonText(), "Bass");

    // Unticking the connected Drums is the only change: Vocals stays ticked and connected, so it
    // is not counted.
    panel.getMembershipToggle (drumsRow).setToggleState (false, juce::dontSendNotification);
    clickNow (panel.getApplyKey());
    EXPECT_EQ (panel.getStatusText(), "1 changes sent. REFRESH to check the PREs.");
    EXPECT_EQ (connectRequests, 1) << "a disconnect does not switch DOD UDUV";
    deliverMessages();

    ASSERT_TRUE (waitFor ([&] { return peerState (drums).console == 0; }));
    EXPECT_EQ (vocals.getCurrentConsoleId(), busConsole());
}

// All three strips are joined directly through the bus connection, whose sendConnectRequests
// returns the number sent (3 here), instead of through the panel, so connectRequests stays 0
// below.
TEST_F (ConnectPanelConsoleTest, ModelLinkAndProtectionReachTheRightChannelStrips)
{
    auto& vocals = addStrip ("Vocals", 2);
    auto& bass = addStrip ("Bass", 5);
    auto& drums = addPeerStrip ("Drums", 7);
    ASSERT_TRUE (bus->getConnection().sendConnectRequests (busConsole(), { vocals.getConnection().getToken(), bass.getConnection().getToken(),
                                                                       peerState (drums).token })
                 == 3);
    ASSERT_TRUE (waitFor ([&] { return bass.getCurrentConsoleId() == busConsole() && peerState (drums).console == busConsole(); }));

    auto& panel = openPanel();
    // The loop waits for all three protect toggles to be enabled, which the first test shows they
    // are not while the strips are free; checking indices 0 to 2 relies on lists having found
    // three rows.
    ASSERT_TRUE (refreshUntil (panel, [&] {
        if (! lists (panel, { "Vocals", "Bass", "Drums" }))
            return false;
        for (int i = 0; i < 3; ++i)
            if (! panel.getProtectToggle (i).isEnabled())
                return false;
        return true;
    }));
    EXPECT_TRUE (panel.getModelLinkToggle().isEnabled());
    EXPECT_FALSE (panel.getModelLinkToggle().getToggleState());

    // MODEL LINK on and the other process's strip protected: two changes.
    panel.getModelLinkToggle().setToggleState (true, juce::dontSendNotification);
    panel.getProtectToggle (rowOf (panel, "Drums")).setToggleState (true, juce::dontSendNotification);
    clickNow (panel.getApplyKey());
    EXPECT_EQ (panel.getStatusText(), "2 changes sent. REFRESH to check the PREs.");
    // The MODEL LINK callback and the bus connection's flag are already set when APPLY returns,
    // while the peer's hold is only seen after messages are delivered and the peer is asked for
    // it.
    EXPECT_EQ (modelLinkChanges, 1);
    EXPECT_EQ (connectRequests, 0);
    EXPECT_TRUE (bus->getConnection().isModelLinkEnabled());
    deliverMessages();

    ASSERT_TRUE (waitFor ([&] { return peerState (drums).hold; }));
    EXPECT_FALSE (bass.getConnection().isModelProtected());
    EXPECT_FALSE (vocals.getConnection().isModelProtected());

    // A circuit click on Vocals reaches Bass, not the protected Drums.
    vocals.setModelIndex (4);
    // Circuit 4 chosen on Vocals reaches Bass through MODEL LINK, while the protected Drums stays
    // on circuit 7.
    ASSERT_TRUE (waitFor ([&] { return bass.getModelIndex() == 4; }));
    EXPECT_EQ (peerState (drums).model, 7);

    // The panel shows the protection, and releasing it reaches Drums again.
    auto& again = openPanel();
    // The Drums row may be missing right after the panel opens, so the row is checked before its
    // protect toggle is read.
    ASSERT_TRUE (refreshUntil (again, [&] {
        const int row = rowOf (again, "Drums");
        return row >= 0 && again.getProtectToggle (row).getToggleState();
    }));
    EXPECT_TRUE (again.getModelLinkToggle().getToggleState());
    again.getProtectToggle (rowOf (again, "Drums")).setToggleState (false, juce::dontSendNotification);
    clickNow (again.getApplyKey());
    EXPECT_EQ (again.getStatusText(), "1 changes sent. REFRESH to check the PREs.");
    // No explicit deliverMessages is needed here, because waitFor delivers messages on each
    // attempt.
    ASSERT_TRUE (waitFor ([&] { return ! peerState (drums).hold; }));

    vocals.setModelIndex (6);
    // With the protection released, circuit 6 reaches both Drums and Bass.
    ASSERT_TRUE (waitFor ([&] { return peerState (drums).model == 6 && bass.getModelIndex() == 6; }));
}

// A second bus processor selecting the same console id makes the bus ambiguous. After one REFRESH,
// MODEL LINK is disabled and APPLY refuses, so no connect request goes out and Vocals stays at
// console 0.
TEST_F (ConnectPanelConsoleTest, ADuplicateMixBusBlocksApplyAndModelLink)
{
    addStrip ("Vocals", 2);
    auto& panel = openPanel();
    ASSERT_TRUE (refreshUntil (panel, [&] { return panel.getNumRows() == 1; }));

    VelmorBusAudioProcessor twin;
    ASSERT_TRUE (twin.selectConsole (busConsole()));
    clickNow (panel.getRefreshKey());
    EXPECT_FALSE (panel.getModelLinkToggle().isEnabled());

    panel.getMembershipToggle (0).setToggleState (true, juce::dontSendNotification);
    clickNow (panel.getApplyKey());
    EXPECT_EQ (panel.getStatusText(), "Resolve the duplicate or missing BUS first.");
    EXPECT_EQ (connectRequests, 0);
    EXPECT_EQ (strips[0]->getCurrentConsoleId(), 0u);
}

// The bus moves to another console id between the listing and APPLY. APPLY then lists the strips
// again instead of sending, dropping the tick, and ticking the strips confirms that Vocals stayed
// at console 0.
TEST_F (ConnectPanelConsoleTest, AConsoleChangedSinceTheListingIsListedAgainInsteadOfApplied)
{
    addStrip ("Vocals", 2);
    auto& panel = openPanel();
    ASSERT_TRUE (refreshUntil (panel, [&] { return panel.getNumRows() == 1; }));
    panel.getMembershipToggle (0).setToggleState (true, juce::dontSendNotification);

    ASSERT_TRUE (bus->selectConsole (0x5eed));
    clickNow (panel.getApplyKey());
    EXPECT_EQ (panel.getStatusText(), "BUS console changed. Review the refreshed selection, then APPLY.");
    EXPECT_FALSE (panel.getMembershipToggle (0).getToggleState()) << "the selection was dropped";
    tickStrips();
    EXPECT_EQ (strips[0]->getCurrentConsoleId(), 0u);
}

// Two strips share the name Guitar, so each caption must start with "Guitar [tag]", where the tag
// is formatted from that strip's token. Rows are matched by token because rowOf would find only
// the first Guitar.
TEST_F (ConnectPanelConsoleTest, StripsWithTheSameNameCarryTheirTags)
{
    auto& free = addStrip ("Guitar", 1);
    auto& joined = addStrip ("Guitar", 3);
    // The joined strip selects the bus console by itself rather than through the panel.
    ASSERT_TRUE (joined.selectConsole (busConsole()));

    auto& panel = openPanel();
    ASSERT_TRUE (refreshUntil (panel, [&] { return panel.getNumRows() == 2; }));

    for (auto* strip : { &free, &joined })
    {
        const auto tag = bus::formatTokenTag (strip->getConnection().getToken());
        bool found = false;
        for (int i = 0; i < panel.getNumRows(); ++i)
        {
            if (panel.getEntries()[(size_t) i].token != strip->getConnection().getToken())
                continue;
            found = true;
            const auto caption = panel.getMembershipToggle (i).getButtonText();
            EXPECT_TRUE (caption.startsWith ("Guitar [" + tag + "]")) << caption;
            // The caption contains "(connected" for the joined strip and for no other.
            EXPECT_EQ (caption.contains ("(connected"), strip == &joined) << caption;
        }
        EXPECT_TRUE (found);
    }
}

// Builds a panel directly, with no bus or compare strip, and compares the CLOSE key's help text
// with that of a button carrying the connect key's name, in every help language; language 0 is
// also checked against its exact text.
TEST (ConnectPanelHelp, TheCloseKeyHasItsOwnHelpNotTheConnectKeys)
{
    // The components need a MessageManager, and getInstance creates one when none exists.
    juce::MessageManager::getInstance();
    console::Connection connection (true, {});
    ConnectPanel panel (connection, {}, nullptr, [] { return true; }, nullptr);

    juce::TextButton connectKey;
    connectKey.setName ("Connect PREs");

    for (int language = 0; language < HelpLanguage::count; ++language)
    {
        const auto closeHelp = getHelpText (panel.getCloseKey(), language, false);
        EXPECT_NE (closeHelp, getHelpText (connectKey, language, false)) << language;
        EXPECT_FALSE (closeHelp.isEmpty()) << language;
    }
    EXPECT_EQ (getHelpText (panel.getCloseKey(), 0, false), "Return to the plugin.");
}
} // namespace
} // namespace velmor::testing
