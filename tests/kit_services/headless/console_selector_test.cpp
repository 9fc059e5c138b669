/*
 * Tests for ConsoleSelector, a combo box that lists the consoles announced by connections on this
 * test's own shared-memory namespace, and for its place on PreBusOptions. Item 1 means not
 * connected. Consoles take ids from 10 upward in the order they appear and keep them when they
 * return, and a mix-bus chooser adds a new-console item. handleSelection passes the chosen
 * console's id, or 0, to the callback. refresh leaves an unchanged list and a user's own selection
 * alone.
 */
#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/services/options_page.h"

#include "kit_services_test_support.h"
#include "platform_test_fixture.h"

#include <gtest/gtest.h>


namespace
{
using namespace velmor;
using velmor::console::Connection;

// Arbitrary nonzero console ids. Labels show them in upper-case hex, as the 1A2B check shows.
constexpr std::uint64_t consoleA = 0x1a2b;
constexpr std::uint64_t consoleB = 0x3c4d;

// Builds a StringArray from braced strings, for comparison with itemTexts.
juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

// Real consoles on a shared-memory namespace of this test's own.
class ConsoleSelectorTest : public velmor::testing::PlatformTest
{
protected:
    void SetUp() override
    {
        // The message manager must exist before the platform fixture sets up and any combo box is
        // built.
        test::ensureMessageManager();
        PlatformTest::SetUp();
    }

    // Lists each item as "id text", so one comparison checks ids and labels together.
    static juce::StringArray itemTexts (const ConsoleSelector& s)
    {
        juce::StringArray texts;
        for (int i = 0; i < s.getNumItems(); ++i)
            texts.add (juce::String (s.getItemId (i)) + " " + s.getItemText (i));
        return texts;
    }
};

TEST_F (ConsoleSelectorTest, ListsLiveConsolesWithStableIds)
{
    // Connections made with true are mix buses that announce their console; the one made with
    // false is the pre connection the selector belongs to.
    Connection busA (true, {});
    Connection busB (true, {});
    Connection pre (false, {});
    ASSERT_TRUE (busA.joinConsole (consoleA));
    ASSERT_TRUE (busB.joinConsole (consoleB));

    std::vector<std::uint64_t> chosen;
    ConsoleSelector selector (pre, false, [&] (std::uint64_t id) { chosen.push_back (id); });
    EXPECT_EQ (selector.getName(), "Console group");

    const auto labelA = busA.getConsoleLabel (consoleA);
    const auto labelB = busB.getConsoleLabel (consoleB);
    EXPECT_TRUE (labelA.contains ("1A2B")) << labelA;
    EXPECT_EQ (itemTexts (selector),
               strings ({ juce::String ("1 Not connected - select console"), "10 " + labelA, "11 " + labelB }));
    EXPECT_EQ (selector.getSelectedId(), ConsoleSelector::notConnectedItem);

    // A console that goes away loses its item; back again, it gets its old id.
    ASSERT_TRUE (busA.joinConsole (0));
    // Joining 0 leaves console A, so refresh drops item 10 while B keeps item 11.
    selector.refresh();
    EXPECT_EQ (itemTexts (selector), strings ({ juce::String ("1 Not connected - select console"), "11 " + labelB }));
    ASSERT_TRUE (busA.joinConsole (consoleA));
    selector.refresh();
    EXPECT_EQ (itemTexts (selector),
               strings ({ juce::String ("1 Not connected - select console"), "10 " + labelA, "11 " + labelB }));

    // Choosing an item hands its console to the editor, which joins it.
    selector.setSelectedId (11, juce::dontSendNotification);
    // The pre connection joins B itself, as the editor would on the callback, before
    // handleSelection reads the selection.
    pre.joinConsole (consoleB);
    selector.handleSelection();
    selector.setSelectedId (ConsoleSelector::notConnectedItem, juce::dontSendNotification);
    selector.handleSelection();
    // Choosing not connected is reported as console 0.
    EXPECT_EQ (chosen, (std::vector<std::uint64_t> { consoleB, 0 }));
}

TEST_F (ConsoleSelectorTest, MarksConsolesHeldByTwoMixBuses)
{
    Connection busA (true, {});
    Connection busA2 (true, {});
    Connection pre (false, {});
    ASSERT_TRUE (busA.joinConsole (consoleA));
    ASSERT_TRUE (busA2.joinConsole (consoleA));

    ConsoleSelector selector (pre, false, {});
    // When two mix buses hold one console, " !" follows its label.
    EXPECT_EQ (itemTexts (selector),
               strings ({ juce::String ("1 Not connected - select console"), "10 " + busA.getConsoleLabel (consoleA) + " !" }));
}

TEST_F (ConsoleSelectorTest, ShowsTheOwnConsoleEvenWhenNoMixBusAnnouncesIt)
{
    Connection busB (true, {});
    Connection pre (false, {});
    ASSERT_TRUE (busB.joinConsole (consoleB));
    ASSERT_TRUE (pre.joinConsole (consoleA));

    ConsoleSelector selector (pre, false, {});
    // pre's own console is listed even though no bus announces it: it is the third item, after not
    // connected and B.
    EXPECT_EQ (selector.getText(), pre.getConsoleLabel (consoleA));
    EXPECT_EQ (selector.getNumItems(), 3);
}

TEST_F (ConsoleSelectorTest, LeavesAChoiceUnderWayAndAnUnchangedListAlone)
{
    Connection busA (true, {});
    Connection pre (false, {});
    ASSERT_TRUE (busA.joinConsole (consoleA));
    ConsoleSelector selector (pre, false, {});

    int changes = 0;
    struct Counter : juce::ComboBox::Listener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void comboBoxChanged (juce::ComboBox*) override { ++n; }
    } counter (changes);
    selector.addListener (&counter);

    // Same list: nothing cleared or re-added (a marked item text survives).
    selector.changeItemText (10, "marker");
    // The marker text survives because an unchanged list is not rebuilt, and listeners receive no
    // change.
    selector.refresh();
    EXPECT_EQ (selector.getItemText (1), "marker");
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (selector.getSelectedId(), ConsoleSelector::notConnectedItem);

    // The user holds item 10 that the chooser did not select itself.
    selector.setSelectedId (10, juce::dontSendNotification);
    Connection busB (true, {});
    ASSERT_TRUE (busB.joinConsole (consoleB));
    // A new console has appeared, yet the list keeps two items and item 10 stays selected; the
    // user's held choice blocks the rebuild.
    selector.refresh();
    EXPECT_EQ (selector.getNumItems(), 2);
    EXPECT_EQ (selector.getSelectedId(), 10);
    selector.removeListener (&counter);
}

TEST_F (ConsoleSelectorTest, NewSeparateConsoleDrawsDistinctIds)
{
    Connection bus (true, {});
    std::vector<std::uint64_t> chosen;
    ConsoleSelector selector (bus, true, [&] (std::uint64_t id) { chosen.push_back (id); });
    EXPECT_EQ (selector.getItemText (1), "New separate console");

    for (int i = 0; i < 2; ++i)
    {
        // Each choice of the new-console item draws a fresh nonzero id.
        selector.setSelectedId (ConsoleSelector::newConsoleItem, juce::dontSendNotification);
        selector.handleSelection();
    }
    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_NE (chosen[0], 0u);
    EXPECT_NE (chosen[1], 0u);
    EXPECT_NE (chosen[0], chosen[1]);

    Connection pre (false, {});
    ConsoleSelector preSelector (pre, false, {});
    // A selector built with false has no new-console item.
    EXPECT_EQ (preSelector.indexOfItemId (ConsoleSelector::newConsoleItem), -1);
}

TEST_F (ConsoleSelectorTest, OptionsPageRefreshesAndPlacesIt)
{
    Connection busA (true, {});
    Connection pre (false, {});
    PreBusOptions page (true, {});
    page.setSize (1056, 510);
    // syncButtons is called here before any chooser exists.
    page.syncButtons (1, 1, 2, 0); // no chooser yet

    page.setConsoleSelector (std::make_unique<ConsoleSelector> (pre, false, nullptr));
    // The chooser gets fixed bounds on the 1056 x 510 page and starts with only the not-connected
    // item.
    EXPECT_EQ (page.consoleSelector->getBounds(), juce::Rectangle<int> (348, 341, 361, 36));
    EXPECT_EQ (page.consoleSelector->getNumItems(), 1);

    // The chooser reads the console list only while the page shows.
    ASSERT_TRUE (busA.joinConsole (consoleA));
    page.syncButtons (1, 1, 2, 0);
    // While the page is hidden, syncButtons leaves the old list; once visible, it refreshes and
    // finds console A.
    EXPECT_EQ (page.consoleSelector->getNumItems(), 1);

    page.setVisible (true);
    page.syncButtons (1, 1, 2, 0);
    EXPECT_EQ (page.consoleSelector->getNumItems(), 2);
}
} // namespace
