#include "velmor/bus/editor/velmor_bus_editor.h"

#include "velmor/bus/processor/bus_parameters.h"

#include <algorithm>
#include <iterator>

namespace ids = velmor::bus::ids;

bool VelmorBusAudioProcessorEditor::joinConsole (std::uint64_t consoleId)
{
    // The join publishes the console's Pre Drive and alive amount; DOD UDUV
    // is left as it is.
    return processorRef.selectConsole (consoleId);
}

void VelmorBusAudioProcessorEditor::chooseRealtimeQuality (int index)
{
    writeParameter (ids::realtimeQuality, (float) juce::jlimit (0, 2, index));
}

void VelmorBusAudioProcessorEditor::onBreatheChosen (int index)
{
    writeParameter (ids::breathe, (float) index);
    timerCallback(); // the BREATHE keys follow at once
}

void VelmorBusAudioProcessorEditor::switchMixLinkOn()
{
    writeParameter (ids::mixLink, 1.0f);
}

void VelmorBusAudioProcessorEditor::optionsVisibilityChanged()
{
    auto* optionsPage = getOptionsPage();
    auto* help = getHelp();

    // Everything but the page, the overlays, the logo and the header keys
    // belongs to the main page.
    const juce::Component* stays[] = { optionsPage,   help,           &logoButton,    &aliveButton,
                                       &presetButton, &mixLinkButton, &optionsButton, &helpButton };
    for (auto* child : getChildren())
        if (std::find (std::begin (stays), std::end (stays), child) == std::end (stays))
            child->setVisible (! optionsShown);

    // Visible first: the page reads the console list only while it shows.
    optionsPage->setVisible (optionsShown);
    syncOptionsButtons();
    optionsPage->toFront (false);
    help->toFront (false); // the bubble explains the page's controls too
    shownMeteringValid = false;
    repaint();
}
