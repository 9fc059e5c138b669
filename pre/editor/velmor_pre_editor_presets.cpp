#include "velmor/pre/editor/velmor_pre_editor.h"

void VelmorPreAudioProcessorEditor::refreshPresetMenu()
{
    presetMenuNames = getPresetStore().listUserPresets();
    presetBox.clear (juce::dontSendNotification);
    *presetBox.getRootMenu() = buildPresetMenu (presetMenuNames, getCurrentUserPresetName());

    // The box never keeps a selection: choosing the sound already loaded
    // loads it again. Which user preset is current is the editor's to know.
    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setText ("PRESET", juce::dontSendNotification);
}

void VelmorPreAudioProcessorEditor::presetMenuChanged()
{
    const int id = presetBox.getSelectedId();
    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setText ("PRESET", juce::dontSendNotification);

    onPresetMenuResult (id, presetMenuNames);
}

void VelmorPreAudioProcessorEditor::applyFactoryPreset (int row)
{
    processorRef.applyFactoryPreset (row);
}

void VelmorPreAudioProcessorEditor::userPresetListChanged()
{
    refreshPresetMenu();
}
