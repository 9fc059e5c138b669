#include "velmor/bus/editor/velmor_bus_editor.h"

#include "velmor/bus/processor/bus_parameters.h"

#include <algorithm>
#include <iterator>

namespace ids = velmor::bus::ids;

namespace
{
const juce::Identifier helpActiveProperty { "velmorHelpActive" };
const juce::Identifier helpLanguageProperty { "velmorHelpLanguage" };
} // namespace

void VelmorBusAudioProcessorEditor::initialiseServices()
{
    helpOverlay->onActiveChange = [this] (bool on) { onHelpActiveChanged (on); };
    helpOverlay->onLanguageChange = [this] (int language) { onHelpLanguageChanged (language); };
    optionsPage->onHelpLanguageChange = [this] (int language) {
        if (helpOverlay != nullptr)
            helpOverlay->setLanguage (language, true);
    };
    optionsPage->onIntroduction = [this] { startIntroductionTour(); };

    servicesInitialised = true;
    syncHelpState();
}

void VelmorBusAudioProcessorEditor::syncHelpState()
{
    if (! servicesInitialised)
        return;

    const auto [on, language] = processorRef.getHelpState();

    // Overlays on descendants (the console panel's help) read these.
    getProperties().set (helpActiveProperty, on);
    getProperties().set (helpLanguageProperty, language);

    velmor::mirrorHelpState (*helpOverlay, optionsPage->languageBox, language, on);
    helpButton.setToggleState (helpOverlay->isActive(), juce::dontSendNotification);
}

void VelmorBusAudioProcessorEditor::onInterfaceSizeChosen (int index)
{
    setInterfaceSize (index, true);
    syncOptionsButtons();
}

void VelmorBusAudioProcessorEditor::onColourSetChosen (int index)
{
    setColourSet (index, true);
}

void VelmorBusAudioProcessorEditor::onRealtimeQualityChosen (int index)
{
    writeAsGesture (ids::realtimeQuality, (float) juce::jlimit (0, 2, index));
    syncOptionsButtons();
}

void VelmorBusAudioProcessorEditor::onBounceQualityChosen (int index)
{
    writeAsGesture (ids::bounceQuality, (float) index);
    syncOptionsButtons();
}

void VelmorBusAudioProcessorEditor::onBreatheChosen (int index)
{
    writeAsGesture (ids::breathe, (float) index);
    timerCallback(); // the BREATHE keys follow at once
}

void VelmorBusAudioProcessorEditor::onMeterResetChosen()
{
    processorRef.resetMeters();
}

void VelmorBusAudioProcessorEditor::onConsoleChosen (std::uint64_t consoleId)
{
    // The join publishes the console's Pre Drive and alive amount; DOD UDUV
    // is left as it is. A console that cannot be joined is reported.
    if (! processorRef.selectConsole (consoleId) && consoleId != 0)
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Console could not be joined",
                             "The chosen console is not available now. Choose it again, or choose a new console.");

    notifyHostStateChanged();
}

void VelmorBusAudioProcessorEditor::onHelpActiveChanged (bool on)
{
    processorRef.setFollowHelp (on);
    helpButton.setToggleState (on, juce::dontSendNotification);
    getProperties().set (helpActiveProperty, on);
    notifyHostStateChanged();
}

void VelmorBusAudioProcessorEditor::onHelpLanguageChanged (int language)
{
    processorRef.setHelpLanguage (language);
    optionsPage->languageBox.setSelectedId (velmor::helpLanguageItem (language), juce::dontSendNotification);
    getProperties().set (helpLanguageProperty, language);
    notifyHostStateChanged();
}

void VelmorBusAudioProcessorEditor::switchMixLinkOn()
{
    writeAsGesture (ids::mixLink, 1.0f);
}

void VelmorBusAudioProcessorEditor::startIntroductionTour()
{
    if (optionsShown)
        toggleOptions();
    helpOverlay->startTour();
}

void VelmorBusAudioProcessorEditor::toggleOptions()
{
    optionsShown = ! optionsShown;
    optionsButton.setToggleState (optionsShown, juce::dontSendNotification);

    // Everything but the page, the overlays, the logo and the header keys
    // belongs to the main page.
    const juce::Component* stays[] = { optionsPage.get(), helpOverlay.get(), &logoButton,  &aliveButton,
                                       &presetButton,     &mixLinkButton,    &optionsButton, &helpButton };
    for (auto* child : getChildren())
        if (std::find (std::begin (stays), std::end (stays), child) == std::end (stays))
            child->setVisible (! optionsShown);

    // Visible first: the page reads the console list only while it shows.
    optionsPage->setVisible (optionsShown);
    syncOptionsButtons();
    optionsPage->toFront (false);
    helpOverlay->toFront (false); // the bubble explains the page's controls too
    shownMeteringValid = false;
    repaint();
}

bool VelmorBusAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the editor from the control holding the focus (or the editor
    // itself) when that control did not use them; help and the tour close
    // first, then the options page.
    if (helpOverlay != nullptr && helpOverlay->handleUnusedKey (key))
        return true;

    if (optionsShown && key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        toggleOptions();
        return true;
    }
    return false;
}
