/*
 * Forwards console joining to the command object, turns mix link on once a join has completed, and
 * maps the options page's realtime-quality choice onto the eco and quality parameters.
 */
#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/pre/processor/pre_parameters.h"

namespace ids = velmor::pre::ids;

bool VelmorPreAudioProcessorEditor::joinConsole (std::uint64_t consoleId)
{
    return commands->joinConsole (consoleId);
}

void VelmorPreAudioProcessorEditor::consoleJoined()
{
    // Dod Uduv goes on only with a console actually joined.
    processorRef.setMixLinkForConsole (true);
}

void VelmorPreAudioProcessorEditor::chooseRealtimeQuality (int index)
{
    // Index 0 means eco. Index 1 means quality 0 with eco off, and index 2 or higher means quality
    // 1 with eco off.
    if (index > 0)
    {
        writeParameter (ids::realtimeQuality, (float) juce::jmin (index - 1, 1));
        writeParameter (ids::eco, 0.0f);
    }
    else
    {
        writeParameter (ids::eco, 1.0f);
    }
}
