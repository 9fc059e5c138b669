#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/pre/processor/pre_factory_presets.h"

namespace
{
constexpr int initPresetId = 1;
constexpr int lastFactoryId = 11;
constexpr int saveCommandId = 1001;
constexpr int deleteCommandId = 1002;
constexpr int firstUserPresetId = 10000;
} // namespace

void VelmorPreAudioProcessorEditor::refreshPresetMenu (const juce::String& name)
{
    const auto names = presetStore.listUserPresets();
    presetBox.clear (juce::dontSendNotification);

    auto* menu = presetBox.getRootMenu();
    menu->addSectionHeader ("FACTORY");
    menu->addItem (initPresetId, velmor::pre::preFactoryPresets[0].name);

    juce::PopupMenu demo;
    for (int row = 1; row < (int) velmor::pre::preFactoryPresets.size(); ++row)
        demo.addItem (row + 1, velmor::pre::preFactoryPresets[(size_t) row].name);
    menu->addSubMenu ("DEMO - Explore PRE", demo, true);

    menu->addSeparator();
    menu->addSectionHeader ("MANAGE");
    menu->addItem (saveCommandId, "SAVE CURRENT AS...");
    menu->addItem (deleteCommandId, "DELETE SELECTED...");

    if (! names.isEmpty())
    {
        menu->addSeparator();
        menu->addSectionHeader ("USER");
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                menu->addItem (firstUserPresetId + i, names[i]);
    }

    // The box never keeps a selection: choosing the sound already loaded
    // loads it again. Which user preset is current is the editor's to know.
    presetBox.setSelectedId (0, juce::dontSendNotification);

    if (name.isEmpty())
    {
        presetBox.setText ("PRESET", juce::dontSendNotification);
        currentUserPresetName.clear();
    }
    else
    {
        if (names.contains (name))
            currentUserPresetName = name;
        presetBox.setText ("PRESET", juce::dontSendNotification);
    }
}

void VelmorPreAudioProcessorEditor::presetMenuChanged()
{
    const int id = presetBox.getSelectedId();
    const auto chosenText = presetBox.getText();
    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setText ("PRESET", juce::dontSendNotification);

    if (id == saveCommandId)
    {
        showSavePresetDialog();
    }
    else if (id == deleteCommandId)
    {
        confirmDeleteSelectedPreset();
    }
    else if (id >= initPresetId && id <= lastFactoryId)
    {
        processorRef.applyFactoryPreset (id - 1);
        currentUserPresetName.clear();
    }
    else if (id >= firstUserPresetId)
    {
        // The name becomes current only once its preset has loaded.
        const auto result = presetStore.loadUserPreset (chosenText);
        if (result.wasOk())
            currentUserPresetName = chosenText;
        else
            showPresetAlert ("Preset could not be loaded", result.getErrorMessage());
    }
}

void VelmorPreAudioProcessorEditor::showSavePresetDialog()
{
    auto& window = dialogs.create ("Save VELMOR PRE preset", "Enter a name for the current sound.");
    window.addTextEditor ("presetName", "My PRE preset", "Preset name");
    window.addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Saved the moment SAVE is chosen, while this editor exists: a window
    // closed right after the choice cannot drop the save.
    dialogs.open (window, [this] (int result, juce::AlertWindow& w) {
        if (result != 1)
            return;

        const auto requested = w.getTextEditorContents ("presetName");
        juce::String usedName;
        const auto saved = presetStore.saveUserPreset (requested, usedName);

        if (saved.failed())
            showPresetAlert ("Preset could not be saved", saved.getErrorMessage());
        else
            refreshPresetMenu (usedName);
    });
}

void VelmorPreAudioProcessorEditor::confirmDeleteSelectedPreset()
{
    if (currentUserPresetName.isEmpty())
    {
        showPresetAlert ("No user preset selected", "Load a user preset first, then choose DELETE SELECTED.");
        return;
    }

    auto& window = dialogs.create ("Delete user preset?", currentUserPresetName, juce::MessageBoxIconType::WarningIcon);
    window.addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    dialogs.open (window, [this, name = currentUserPresetName] (int result, juce::AlertWindow&) {
        if (result != 1)
            return;

        const auto deleted = presetStore.deleteUserPreset (name);
        if (deleted.failed())
            showPresetAlert ("Preset could not be deleted", deleted.getErrorMessage());

        refreshPresetMenu ({});
    });
}

void VelmorPreAudioProcessorEditor::showPresetAlert (const juce::String& title, const juce::String& message)
{
    dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, title, message);
}
