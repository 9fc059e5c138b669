// Opening and closing the editor with pages, dialogs, menus and the connect
// panel open, with the processor going right after; a save chosen just
// before closing.

#include "bus_editor_fixture.h"

#include "velmor/kit/services/user_preset_store.h"

namespace velmor::testing
{
namespace
{
TEST_F (BusEditorTest, OpensAndClosesFiftyTimesWithPagesDialogsAndMenusOpen)
{
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        if (processor == nullptr)
            processor = std::make_unique<VelmorBusAudioProcessor>();

        editor = openEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        tick();

        switch (round % 7)
        {
            case 0: clickNow (button ("HEADER PRESET")); EXPECT_TRUE (editor->isPresetMenuOpen()); break;
            case 1: editor->showSavePresetDialog(); break;
            case 2: editor->onPresetMenuResult (10001, { "Somebody's Mix" }); break; // delete confirmation
            case 3:
                editor->setOptionsVisible (! editor->isOptionsShown());
                editor->getOptionsPage()->consoleSelector->showPopup();
                break;
            case 4: editor->onPresetMenuResult (10000, { "Missing" }); break; // failure alert
            case 5:
                editor->getCompareStrip()->showConnectPanel();
                EXPECT_NE (editor->getCompareStrip()->getConnectPanelBox(), nullptr);
                break;
            default:
                clickNow (button ("HEADER HELP"));
                editor->startIntroductionTour();
                break;
        }
        if (round % 7 == 1 || round % 7 == 2 || round % 7 == 4)
        {
            EXPECT_EQ (editor->getDialogs().getNumOpen(), 1);
        }
        tick();

        // The host closes the window, then unloads the plug-in: what was open
        // goes with the window, at once.
        juce::Component::SafePointer<juce::Component> box (
            editor->getCompareStrip()->getConnectPanelBox());
        editor.reset();
        EXPECT_EQ (box.getComponent(), nullptr);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        processor.reset();
        deliverMessages();
    }
}

TEST_F (BusEditorTest, ASaveChosenJustBeforeTheWindowClosesIsFinished)
{
    editor = openEditor();
    editor->showSavePresetDialog();
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    auto* dialog = editor->getDialogs().getWindow (0);
    dialog->getTextEditor ("presetName")->setText ("Closing Save");

    // Return chooses SAVE; the host closes the window before any message
    // is delivered.
    static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor.reset();

    EXPECT_TRUE (velmor::getUserPresetFolder ("VELMOR TOOLS", "VELMOR BUS").getChildFile ("Closing Save.velmorbus").existsAsFile());
}
} // namespace
} // namespace velmor::testing
