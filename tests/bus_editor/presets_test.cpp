// The PRESET menu: factory sounds, and user presets saved, listed, loaded and
// deleted (after confirmation) through the editor's own dialogs.

#include "bus_editor_fixture.h"

#include "velmor/bus/processor/bus_factory_presets.h"
#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/kit/services/user_preset_store.h"

#include <vector>

namespace velmor::testing
{
namespace
{
namespace ids = velmor::bus::ids;
using Editor = VelmorBusAudioProcessorEditor;

// One popup item reduced to what the tests compare; an item that opens a submenu gets id -1, so it
// can be told apart from an item that can be chosen.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
};

// With no subMenu name, lists the top-level items and skips separators. With a name, it looks for
// a top-level item of that text that has a submenu and returns that submenu's own top level. If no
// such item exists, the result is empty, because the first branch never adds anything while a name
// is given.
std::vector<MenuEntry> itemsOf (const juce::PopupMenu& menu, const juce::String& subMenu = {})
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (subMenu.isEmpty() && ! item.isSeparator)
            entries.push_back ({ item.subMenu != nullptr ? -1 : item.itemID, item.text, item.isTicked });
        else if (item.text == subMenu && item.subMenu != nullptr)
            return itemsOf (*item.subMenu);
    }
    return entries;
}

// Each test gets an editor that is already open on the fixture's processor.
class BusPresetTest : public BusEditorTest
{
protected:
    void SetUp() override
    {
        BusEditorTest::SetUp();
        editor = openEditor();
    }

    // The most recently opened of the editor's dialogs, at index getNumOpen() - 1.
    juce::AlertWindow* lastDialog() const { return editor->getDialogs().getWindow (editor->getDialogs().getNumOpen() - 1); }

    // Saves the current sound through the dialog, choosing SAVE with Return.
    void saveAs (const juce::String& name)
    {
        editor->onPresetMenuResult (Editor::savePresetId, {});
        auto* dialog = lastDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getName(), "Save VELMOR BUS preset");
        dialog->getTextEditor ("presetName")->setText (name);
        // The cast calls keyPressed through its public Component declaration, and virtual dispatch
        // still reaches the dialog's own handler; Return chooses SAVE.
        static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Queued messages run here, so the file and the current name are settled before the caller
        // checks them.
        deliverMessages();
    }

    juce::File presetFile (const juce::String& name) const
    {
        // Uses the same vendor and product names as the editor's preset store, so it finds the
        // files that saveAs writes.
        return velmor::getUserPresetFolder ("VELMOR TOOLS", "VELMOR BUS").getChildFile (name + ".velmorbus");
    }
};

TEST_F (BusPresetTest, TheMenuHoldsTheFactorySoundsAndTheUserPresetsWithDeletingItemsToldApart)
{
    // With no user presets the top level holds three items: Init with id 1, the DEMO submenu (id
    // -1 here) and SAVE with id 900.
    const auto empty = itemsOf (editor->buildPresetMenu ({}, {}));
    ASSERT_EQ (empty.size(), 3u);
    EXPECT_EQ (empty[0].id, 1);
    EXPECT_EQ (empty[0].text, "Init BUS");
    EXPECT_EQ (empty[1].text, "DEMO - Explore the System");
    EXPECT_EQ (empty[2].id, 900);
    EXPECT_EQ (empty[2].text, "SAVE CURRENT AS...");

    // The DEMO rows are factory rows 1 to 13, with menu id row + 1; for example, id 2 is
    // busFactoryPresets[1]. A menu id n therefore always selects factory row n - 1.
    const auto demo = itemsOf (editor->buildPresetMenu ({}, {}), "DEMO - Explore the System");
    ASSERT_EQ (demo.size(), 13u);
    for (size_t row = 1; row <= 13; ++row)
    {
        EXPECT_EQ (demo[row - 1].id, (int) row + 1);
        EXPECT_EQ (demo[row - 1].text, velmor::bus::busFactoryPresets[row].name);
    }

    const juce::StringArray names { "A", "B", "C" };
    const auto menu = editor->buildPresetMenu (names, "B");
    // The load ids start at 10000 and the delete ids follow straight after them. With three names
    // the deletes are 10003 to 10005; with one name, 10001 is already the delete of name 0.
    const auto load = itemsOf (menu, "LOAD USER"), remove = itemsOf (menu, "DELETE USER");
    ASSERT_EQ (load.size(), 3u);
    ASSERT_EQ (remove.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (load[(size_t) i].id, 10000 + i);
        EXPECT_EQ (load[(size_t) i].text, names[i]);
        // Only the name passed as current, "B", is ticked.
        EXPECT_EQ (load[(size_t) i].ticked, i == 1); // the current preset
        EXPECT_EQ (remove[(size_t) i].id, 10003 + i);
        EXPECT_NE (remove[(size_t) i].text, names[i]);
        EXPECT_TRUE (remove[(size_t) i].text.contains (names[i]));
        EXPECT_TRUE (remove[(size_t) i].text.startsWith ("Delete"));
    }
}

TEST_F (BusPresetTest, FactorySoundsApplyTheirRows)
{
    // Ids 1, 4 and 14 are the first, a middle and the last factory row (Init plus the 13 DEMO
    // rows).
    for (int id : { 1, 4, 14 })
    {
        SCOPED_TRACE (id);
        editor->onPresetMenuResult (id, {});
        const auto& row = velmor::bus::busFactoryPresets[(size_t) id - 1];
        EXPECT_EQ (value (ids::drive), row.drive);
        EXPECT_EQ (value (ids::glue), row.glue);
        EXPECT_EQ (value (ids::breathe), (float) row.breathe);
        // Loading a factory sound clears the current user preset name.
        EXPECT_TRUE (editor->getCurrentUserPresetName().isEmpty());
    }
}

TEST_F (BusPresetTest, AUserPresetLoadsAndBecomesCurrentOnlyWhenItLoaded)
{
    set (ids::drive, 42.0f);
    saveAs ("Mix A");
    ASSERT_TRUE (presetFile ("Mix A").existsAsFile());
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Mix A");

    // Init both clears the name and moves drive away from the saved 42.
    editor->onPresetMenuResult (1, {});
    EXPECT_TRUE (editor->getCurrentUserPresetName().isEmpty());
    EXPECT_NE (value (ids::drive), 42.0f);

    const juce::StringArray names { "Mix A", "Gone" };
    // There are two names, so 10000 and 10001 both load; the deletes begin at 10002.
    editor->onPresetMenuResult (10000, names);
    EXPECT_EQ (value (ids::drive), 42.0f);
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Mix A");
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);

    // A preset removed meanwhile (by another instance) is reported; the
    // current name stays what it was.
    editor->onPresetMenuResult (10001, names);
    // 10001 loads "Gone", which has no file, so it opens the failure alert instead of loading.
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    EXPECT_EQ (lastDialog()->getName(), "Preset action failed");
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Mix A");
}

TEST_F (BusPresetTest, DeletingAUserPresetAsksFirst)
{
    saveAs ("Keep Me");
    const juce::StringArray names { "Keep Me" };

    // With a single name, 10001 is the delete item for "Keep Me" and opens the confirmation.
    editor->onPresetMenuResult (10001, names);
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    EXPECT_EQ (lastDialog()->getName(), "Delete user preset?");
    // Button 0 cancels: the file and the current name stay as they were.
    velmor::OwnedDialogs::choose (*lastDialog(), 0);
    deliverMessages();
    EXPECT_TRUE (presetFile ("Keep Me").existsAsFile());
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Keep Me");

    // Escape cancels too; only DELETE deletes.
    editor->onPresetMenuResult (10001, names);
    static_cast<juce::Component&> (*lastDialog()).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    deliverMessages();
    EXPECT_TRUE (presetFile ("Keep Me").existsAsFile());

    editor->onPresetMenuResult (10001, names);
    // Button 1 is DELETE.
    velmor::OwnedDialogs::choose (*lastDialog(), 1);
    deliverMessages();
    EXPECT_FALSE (presetFile ("Keep Me").existsAsFile());
    // Deleting the current preset also clears the current name.
    EXPECT_TRUE (editor->getCurrentUserPresetName().isEmpty());
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);
}

TEST_F (BusPresetTest, SavingNeverOverwritesAndTellsTheNameUsed)
{
    // A name that is still free is saved without any dialog.
    saveAs ("Mix A");
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);

    // A taken name is saved as "Mix A 2". A "Preset saved" dialog reports the name that was used,
    // and the PRESET key's tooltip shows it.
    saveAs ("Mix A");
    EXPECT_TRUE (presetFile ("Mix A 2").existsAsFile());
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Mix A 2");
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    EXPECT_EQ (lastDialog()->getName(), "Preset saved");
    EXPECT_TRUE (button ("HEADER PRESET").getTooltip().contains ("Mix A 2"));
}

TEST_F (BusPresetTest, EscapeInTheSaveDialogSavesNothing)
{
    editor->onPresetMenuResult (Editor::savePresetId, {});
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    // Escape closes the save dialog without writing anything.
    static_cast<juce::Component&> (*lastDialog()).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    deliverMessages();
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);
    EXPECT_TRUE (editor->getPresetStore().listUserPresets().isEmpty());
}

TEST_F (BusPresetTest, ThePresetKeyIsLitWhileItsMenuIsOpen)
{
    // The editor must be on the desktop and visible before a click can show the menu.
    editor->addToDesktop (0);
    editor->setVisible (true);

    clickNow (button ("HEADER PRESET"));
    EXPECT_TRUE (editor->isPresetMenuOpen());
    EXPECT_TRUE (button ("HEADER PRESET").getToggleState());

    // Dismissed: only the key goes dark.
    juce::PopupMenu::dismissAllActiveMenus();
    // Queued messages let the menu's dismissal reach the editor before the state is checked.
    deliverMessages();
    EXPECT_FALSE (editor->isPresetMenuOpen());
    EXPECT_FALSE (button ("HEADER PRESET").getToggleState());
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);
}
} // namespace
} // namespace velmor::testing
