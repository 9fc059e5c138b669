/*
 * Handles the editor's preset key. It opens the popup menu of user presets, passes factory picks
 * on to the processor, and keeps the key's tooltip in step with the current user preset. The key
 * is lit when the menu opens and unlit in the menu's callback, before the choice is handled.
 */
#include "velmor/bus/editor/velmor_bus_editor.h"

namespace
{
const char* const presetKeyTooltip = "Factory and user presets, Save and Delete.";
} // namespace

void VelmorBusAudioProcessorEditor::showPresetMenu()
{
    // The key stays lit while its menu is open.
    presetButton.setToggleState (true, juce::dontSendNotification);

    const auto names = getPresetStore().listUserPresets();
    presetMenu.show (buildPresetMenu (names, getCurrentUserPresetName()),
                     juce::PopupMenu::Options().withTargetComponent (&presetButton), [this, names] (int id) {
                         presetButton.setToggleState (false, juce::dontSendNotification);
                         onPresetMenuResult (id, names);
                     });
}

void VelmorBusAudioProcessorEditor::applyFactoryPreset (int row)
{
    processorRef.applyFactoryPreset (row);
}

void VelmorBusAudioProcessorEditor::currentUserPresetChanged()
{
    const auto& name = getCurrentUserPresetName();
    // With no current user preset, the tooltip is the plain description; otherwise the preset's
    // name is added after it.
    presetButton.setTooltip (name.isEmpty() ? juce::String (presetKeyTooltip) : juce::String (presetKeyTooltip) + " Current: " + name);
}
