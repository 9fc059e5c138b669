#include "velmor/bus/editor/velmor_bus_editor.h"

#include "velmor/bus/processor/bus_factory_presets.h"

namespace
{
const char* const presetKeyTooltip = "Factory and user presets, Save and Delete.";
} // namespace

juce::PopupMenu VelmorBusAudioProcessorEditor::buildDemoPresetMenu()
{
    const auto& rows = velmor::bus::busFactoryPresets;
    juce::PopupMenu menu;
    menu.addItem (initPresetId, rows[0].name);

    juce::PopupMenu demo;
    for (int row = 1; row < (int) rows.size(); ++row)
        demo.addItem (row + 1, rows[(size_t) row].name);
    menu.addSubMenu ("DEMO - Explore the System", demo);
    return menu;
}

juce::PopupMenu VelmorBusAudioProcessorEditor::buildPresetMenu (const juce::StringArray& userPresets, const juce::String& current)
{
    auto menu = buildDemoPresetMenu();
    menu.addSeparator();

    const int n = userPresets.size();
    if (n > 0)
    {
        // Deleting items read as what they do, so that a preset is never
        // deleted for a load by a slip between two look-alike lists.
        juce::PopupMenu load, remove;
        for (int i = 0; i < n; ++i)
        {
            load.addItem (firstUserPresetId + i, userPresets[i], true, userPresets[i] == current);
            remove.addItem (firstUserPresetId + n + i, "Delete \"" + userPresets[i] + "\"...");
        }
        menu.addSubMenu ("LOAD USER", load);
        menu.addSubMenu ("DELETE USER", remove);
    }

    menu.addItem (savePresetId, "SAVE CURRENT AS...");
    return menu;
}

void VelmorBusAudioProcessorEditor::showPresetMenu()
{
    // The key stays lit while its menu is open.
    presetButton.setToggleState (true, juce::dontSendNotification);

    const auto names = presetStore.listUserPresets();
    presetMenu.show (buildPresetMenu (names, currentUserPresetName),
                     juce::PopupMenu::Options().withTargetComponent (&presetButton),
                     [this, names] (int id) { onPresetMenuResult (id, names); });
}

void VelmorBusAudioProcessorEditor::onPresetMenuResult (int id, const juce::StringArray& userPresets)
{
    presetButton.setToggleState (false, juce::dontSendNotification);
    const int n = userPresets.size();

    if (id >= initPresetId && id <= lastFactoryId)
    {
        processorRef.applyFactoryPreset (id - 1);
        currentUserPresetName.clear();
        presetButton.setTooltip (presetKeyTooltip);
    }
    else if (id >= firstUserPresetId && id < firstUserPresetId + n)
    {
        // The name becomes current only once its preset has loaded.
        const auto name = userPresets[id - firstUserPresetId];
        const auto loaded = presetStore.loadUserPreset (name);
        if (loaded.wasOk())
        {
            currentUserPresetName = name;
            presetButton.setTooltip (juce::String (presetKeyTooltip) + " Current: " + name);
        }
        else
        {
            showPresetAlert ("Preset action failed", loaded.getErrorMessage());
        }
    }
    else if (id >= firstUserPresetId + n && id < firstUserPresetId + 2 * n)
    {
        confirmDeleteUserPreset (userPresets[id - firstUserPresetId - n]);
    }
    else if (id == savePresetId)
    {
        showSavePresetDialog();
    }
}

void VelmorBusAudioProcessorEditor::confirmDeleteUserPreset (const juce::String& name)
{
    auto& window = dialogs.create ("Delete user preset?", "\"" + name + "\" will be removed from your user presets.",
                                   juce::MessageBoxIconType::WarningIcon);
    window.addButton ("DELETE", 1);
    window.addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    dialogs.open (window, [this, name] (int result, juce::AlertWindow&) {
        if (result != 1)
            return;

        const auto deleted = presetStore.deleteUserPreset (name);
        if (deleted.failed())
        {
            showPresetAlert ("Preset action failed", deleted.getErrorMessage());
            return;
        }

        if (name == currentUserPresetName)
        {
            currentUserPresetName.clear();
            presetButton.setTooltip (presetKeyTooltip);
        }
    });
}

void VelmorBusAudioProcessorEditor::showSavePresetDialog()
{
    auto& window = dialogs.create ("Save VELMOR BUS preset", "Enter a name for the current bus sound.");
    window.addTextEditor ("presetName", "My BUS preset", "Preset name");
    window.addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Saved the moment SAVE is chosen, while this editor exists: a window
    // closed right after the choice cannot drop the save.
    dialogs.open (window, [this] (int result, juce::AlertWindow& w) {
        if (result != 1)
            return;

        juce::String usedName;
        const auto requested = w.getTextEditorContents ("presetName");
        const auto saved = presetStore.saveUserPreset (requested, usedName);

        if (saved.failed())
        {
            showPresetAlert ("Preset could not be saved", saved.getErrorMessage());
            return;
        }

        currentUserPresetName = usedName;
        presetButton.setTooltip (juce::String (presetKeyTooltip) + " Current: " + usedName);

        // A name that was taken (or not storable as typed) is never
        // overwritten; the user learns the name the preset really has.
        if (usedName != requested.trim())
            dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Preset saved",
                                 "Saved as \"" + usedName + "\": the name \"" + requested.trim() + "\" was taken or not allowed.");
    });
}

void VelmorBusAudioProcessorEditor::showPresetAlert (const juce::String& title, const juce::String& message)
{
    dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, title, message);
}
