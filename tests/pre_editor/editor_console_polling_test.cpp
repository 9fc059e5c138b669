// The console names the editor polls every tick come from the console link's
// directory, under an inter-process lock that other instances hold while
// they change the directory. A busy lock must not blank a name or rebuild
// the console chooser, and the chooser reads the directory only while the
// options page shows it.

#include "editor_test_fixture.h"

#include "velmor/kit/services/console_selector.h"

namespace velmor::testing
{
namespace
{
constexpr std::uint64_t drumConsole = 0x1a2b;
constexpr std::uint64_t vocalConsole = 0x3c4d;

class ConsolePollingTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        bus = std::make_unique<console::Connection> (true, juce::String());
        bus->setDisplayName ("Drum Bus");
        ASSERT_TRUE (bus->joinConsole (drumConsole));
        ASSERT_TRUE (processor->selectConsole (drumConsole));
    }

    void TearDown() override
    {
        holder.reset();
        editor.reset();
        secondBus.reset();
        bus.reset();
        EditorTest::TearDown();
    }

    // Another process takes the directory lock and keeps it.
    void holdDirectoryLockElsewhere()
    {
        holder = startPeer();
        for (const char* kind : { "connect", "retirement" })
            ASSERT_EQ (replyWord (openInPeer (*holder, kind)), "opened");
        ASSERT_EQ (holder->request ("lock 5"), "acquired");
    }

    static juce::StringArray items (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    ConsoleSelector& chooser() { return *editor->getOptionsPage()->consoleSelector; }

    std::unique_ptr<console::Connection> bus, secondBus;
    std::unique_ptr<PeerProcess> holder;
};

TEST_F (ConsolePollingTest, ABusyDirectoryLockKeepsTheNamesAndTheChooserAsTheyAre)
{
    editor = openEditor();
    editor->setOptionsVisible (true);
    tick();
    const auto label = "Drum Bus / " + console::formatConsoleId (drumConsole);
    ASSERT_EQ (consoleStatus().getText(), "CONNECTED: Drum Bus");
    ASSERT_EQ (chooser().getText(), label);
    const auto before = items (chooser());

    // A rebuild would clear the items: a marked text shows whether one ran.
    const int drumItem = chooser().getSelectedId();
    chooser().changeItemText (drumItem, "marker");
    chooser().setSelectedId (drumItem, juce::dontSendNotification);

    holdDirectoryLockElsewhere();
    for (int i = 0; i < 10; ++i)
    {
        tick();
        EXPECT_EQ (consoleStatus().getText(), "CONNECTED: Drum Bus") << "tick " << i;
        EXPECT_EQ (chooser().getItemText (chooser().indexOfItemId (drumItem)), "marker") << "tick " << i;
    }

    // Free again: nothing changed in the directory, so nothing is rebuilt.
    ASSERT_EQ (holder->request ("unlock"), "released");
    tick();
    EXPECT_EQ (consoleStatus().getText(), "CONNECTED: Drum Bus");
    EXPECT_EQ (chooser().getItemText (chooser().indexOfItemId (drumItem)), "marker");
    EXPECT_EQ (items (chooser()).size(), before.size());
}

TEST_F (ConsolePollingTest, AnEditorOpenedWhileTheLockIsBusyShowsTheNameOnceItIsFree)
{
    holdDirectoryLockElsewhere();
    editor = openEditor();
    tick();
    EXPECT_FALSE (consoleStatus().getText().startsWith ("CONNECTED: ")) << consoleStatus().getText().toStdString();

    ASSERT_EQ (holder->request ("unlock"), "released");
    ASSERT_TRUE (waitUntil ([&] {
        tick();
        return consoleStatus().getText() == "CONNECTED: Drum Bus";
    }));
}

TEST_F (ConsolePollingTest, TheChooserReadsTheConsoleListOnlyWhileTheOptionsPageShows)
{
    editor = openEditor();
    tick();
    const auto hidden = items (chooser());

    secondBus = std::make_unique<console::Connection> (true, juce::String());
    secondBus->setDisplayName ("Vocal Bus");
    ASSERT_TRUE (secondBus->joinConsole (vocalConsole));
    tick (5);
    EXPECT_EQ (items (chooser()), hidden) << "read while the main page shows";

    editor->setOptionsVisible (true);
    EXPECT_TRUE (items (chooser()).contains ("Vocal Bus / " + console::formatConsoleId (vocalConsole)));

    editor->setOptionsVisible (false);
    ASSERT_TRUE (secondBus->joinConsole (0));
    tick (5);
    EXPECT_TRUE (items (chooser()).contains ("Vocal Bus / " + console::formatConsoleId (vocalConsole)));
}
} // namespace
} // namespace velmor::testing
