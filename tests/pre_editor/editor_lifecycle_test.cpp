// Opening and closing the editor with dialogs and menus open, and the
// settings file that carries size and colour set from one editor to the next.

#include "editor_test_fixture.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/services/user_preset_store.h"

namespace velmor::testing
{
namespace
{
TEST_F (EditorTest, OpensAndClosesFiftyTimesWithDialogsAndMenusOpen)
{
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        editor = openEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        tick();

        switch (round % 4)
        {
            case 0: presetMenu().showPopup(); break;
            case 1: presetMenu().setSelectedId (1001, juce::sendNotificationSync); break; // save dialog
            case 2: presetMenu().setSelectedId (1002, juce::sendNotificationSync); break; // alert
            default: editor->getOptionsPage()->consoleSelector->showPopup(); break;
        }
        if (round % 4 == 1 || round % 4 == 2)
        {
            EXPECT_EQ (editor->getDialogs().getNumOpen(), 1);
        }

        // The host closes the window; what was open goes with it.
        editor.reset();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        deliverMessages();
    }

    // The processor goes right after its last editor.
    processor.reset();
    deliverMessages();
}

TEST_F (EditorTest, ASaveChosenJustBeforeTheWindowClosesIsFinished)
{
    editor = openEditor();
    presetMenu().setSelectedId (1001, juce::sendNotificationSync);
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    auto* dialog = editor->getDialogs().getWindow (0);
    dialog->getTextEditor ("presetName")->setText ("Closing Save");

    // Return chooses SAVE; the host closes the window before any message
    // is delivered.
    static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor.reset();

    EXPECT_TRUE (velmor::getUserPresetFolder ("VELMOR TOOLS", "VELMOR PRE").getChildFile ("Closing Save.velmorpre").existsAsFile());
}

TEST_F (EditorTest, SizeAndColourSetComeBackFromTheSettingsFile)
{
    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1408); // the default size
    EXPECT_EQ (editor->getColourSet(), 0);

    editor->getOptionsPage()->onWindowSizeChange (2);
    editor->getOptionsPage()->onColourSetChange (3);
    EXPECT_EQ (editor->getWidth(), 1760);
    EXPECT_EQ (editor->getHeight(), 850);
    editor.reset();

    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1760);
    EXPECT_EQ (editor->getColourSet(), 3);
    EXPECT_EQ (editor->getOptionsPage()->colourBox.getSelectedId(), 4);
}

TEST_F (EditorTest, StoredValuesOutsideTheirRangesAreHeldToThem)
{
    for (const auto& c : storedSettingsOutOfRange)
    {
        SCOPED_TRACE (c.size);
        writeEditorSettings ("VELMOR PRE", c.size, c.colour);
        editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getColourSet(), c.colourSet);
        editor.reset();
    }
}
} // namespace
} // namespace velmor::testing
