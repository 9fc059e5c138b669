// The PRESET menu: factory sounds, and user presets saved, listed, loaded and
// deleted through the editor's own dialogs.

#include "editor_test_fixture.h"

#include "velmor/kit/services/user_preset_store.h"
#include "velmor/pre/processor/pre_factory_presets.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace velmor::testing
{
namespace
{
namespace ids = velmor::pre::ids;

// Every test in this fixture starts with an editor already open on the fixture's processor, so the
// helpers below can reach the preset menu straight away.
class PresetMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = openEditor();
    }

    // With sendNotificationSync the menu's change handler runs before this returns, so a dialog or
    // alert it opens can be checked on the very next line; ids 1001 and 1002 are the save and
    // delete entries.
    void choose (int id) { presetMenu().setSelectedId (id, juce::sendNotificationSync); }

    int findItem (const juce::String& text) const
    {
        // The second argument makes the iterator search submenus too. A return of 0 means no item
        // has this text, which the tests use to show that a deleted preset has left the menu.
        for (juce::PopupMenu::MenuItemIterator it (*presetMenu().getRootMenu(), true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        return 0;
    }

    // Saves the current sound through the dialog, as a user would.
    void saveAs (const juce::String& name)
    {
        choose (1001);
        ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
        auto* dialog = editor->getDialogs().getWindow (0);
        ASSERT_EQ (dialog->getName(), "Save VELMOR PRE preset");
        dialog->getTextEditor ("presetName")->setText (name);
        // Button 1 of the save dialog is the choice that writes the file. Delivering messages
        // afterwards lets the save finish before the caller checks the file or the menu.
        velmor::OwnedDialogs::choose (*dialog, 1);
        deliverMessages();
    }

    juce::String openAlertTitle() const
    {
        // The newest window is at the highest index. If no window is there, the title comes back
        // empty, so a missing alert fails the title comparison instead of crashing.
        auto* w = editor->getDialogs().getWindow (editor->getDialogs().getNumOpen() - 1);
        return w != nullptr ? w->getName() : juce::String();
    }

    juce::File presetFile (const juce::String& name) const
    {
        return velmor::getUserPresetFolder ("VELMOR TOOLS", "VELMOR PRE").getChildFile (name + ".velmorpre");
    }
};

TEST_F (PresetMenuTest, FactorySoundsApplyTheirRows)
{
    const int id = findItem ("03 - Drum Bite");
    // Menu ids are one above the factory row index: item 4 is row 3, the row checked below.
    ASSERT_EQ (id, 4);
    choose (id);
    const auto& row = velmor::pre::preFactoryPresets[3];
    EXPECT_NEAR (value (ids::input), row.input, 0.01f);
    EXPECT_NEAR (value (ids::output), row.output, 0.01f);
    EXPECT_EQ (processor->getModelIndex(), row.model);

    // The same sound chosen again is applied again.
    set (ids::input, 0.0f);
    choose (id);
    EXPECT_NEAR (value (ids::input), row.input, 0.01f);
}

TEST_F (PresetMenuTest, UserPresetsSaveListLoadAndDelete)
{
    set (ids::input, 7.0f);
    saveAs ("My Mix");
    EXPECT_TRUE (presetFile ("My Mix").existsAsFile());
    EXPECT_EQ (editor->getCurrentUserPresetName(), "My Mix");
    EXPECT_NE (findItem ("My Mix"), 0);

    // The same name again is kept apart.
    saveAs ("My Mix");
    // A save under a name that is already taken gets " 2" appended and does not overwrite the
    // first file.
    EXPECT_EQ (editor->getCurrentUserPresetName(), "My Mix 2");

    set (ids::input, -5.0f);
    choose (findItem ("My Mix"));
    EXPECT_NEAR (value (ids::input), 7.0f, 0.01f);
    EXPECT_EQ (editor->getCurrentUserPresetName(), "My Mix");

    // Choosing the loaded preset again loads it again.
    set (ids::input, -5.0f);
    choose (findItem ("My Mix"));
    EXPECT_NEAR (value (ids::input), 7.0f, 0.01f);

    choose (1002);
    ASSERT_EQ (openAlertTitle(), "Delete user preset?");
    // Button 1 of the delete alert confirms the deletion.
    velmor::OwnedDialogs::choose (*editor->getDialogs().getWindow (0), 1);
    deliverMessages();
    EXPECT_FALSE (presetFile ("My Mix").exists());
    EXPECT_EQ (findItem ("My Mix"), 0);
    EXPECT_TRUE (editor->getCurrentUserPresetName().isEmpty());
}

TEST_F (PresetMenuTest, AFailedLoadKeepsTheCurrentPresetAndSaysWhy)
{
    saveAs ("Kept");
    saveAs ("Gone");
    choose (findItem ("Kept"));
    ASSERT_EQ (editor->getCurrentUserPresetName(), "Kept");

    // The file goes away while the menu still lists it, so choosing the item makes the load fail.
    presetFile ("Gone").deleteFile(); // another instance deleted it
    choose (findItem ("Gone"));
    EXPECT_EQ (editor->getCurrentUserPresetName(), "Kept");
    EXPECT_EQ (openAlertTitle(), "Preset could not be loaded");
}

TEST_F (PresetMenuTest, DeleteWithoutAUserPresetSaysSo)
{
    // Item 1 is a factory sound, so no user preset is current when delete is asked for.
    choose (1);
    choose (1002);
    EXPECT_EQ (openAlertTitle(), "No user preset selected");
}

TEST_F (PresetMenuTest, CancellingTheSaveDialogChangesNothing)
{
    choose (1001);
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    // Escape dismisses the save dialog without saving, so the preset folder must stay empty.
    static_cast<juce::Component&> (*editor->getDialogs().getWindow (0)).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    deliverMessages();
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);
    EXPECT_TRUE (velmor::getUserPresetFolder ("VELMOR TOOLS", "VELMOR PRE").findChildFiles (juce::File::findFiles, false).isEmpty());
}
} // namespace
} // namespace velmor::testing
