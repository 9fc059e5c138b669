#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/pre/processor/pre_parameters.h"

namespace ids = velmor::pre::ids;

void VelmorPreAudioProcessorEditor::initialiseServices()
{
    flyingHelp->onActiveChange = [this] (bool on) { onHelpActiveChanged (on); };
    flyingHelp->onLanguageChange = [this] (int language) { onHelpLanguageChanged (language); };
    options->onHelpLanguageChange = [this] (int language) {
        if (flyingHelp != nullptr)
            flyingHelp->setLanguage (language, true);
    };
    options->onIntroduction = [this] { startIntroductionTour(); };

    servicesInitialised = true;
    syncHelpState();
}

void VelmorPreAudioProcessorEditor::syncHelpState()
{
    if (! servicesInitialised)
        return;

    const auto [on, language] = processorRef.getHelpState();

    velmor::mirrorHelpState (*flyingHelp, options->languageBox, language, on);
    helpButton.setToggleState (flyingHelp->isActive(), juce::dontSendNotification);
}

void VelmorPreAudioProcessorEditor::notifyHostOfStateChange()
{
    processorRef.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void VelmorPreAudioProcessorEditor::onInterfaceSizeChosen (int index)
{
    setInterfaceSize (index, true);
    syncOptionsButtons();
}

void VelmorPreAudioProcessorEditor::onColourSetChosen (int index)
{
    setColourSet (index, true);
}

void VelmorPreAudioProcessorEditor::onRealtimeQualityChosen (int index)
{
    if (index > 0)
    {
        setParameterValue (ids::realtimeQuality, (float) juce::jmin (index - 1, 1));
        setParameterValue (ids::eco, 0.0f);
    }
    else
    {
        setParameterValue (ids::eco, 1.0f);
    }
    syncOptionsButtons();
}

void VelmorPreAudioProcessorEditor::onBounceQualityChosen (int index)
{
    setParameterValue (ids::bounceQuality, (float) index);
    syncOptionsButtons();
}

void VelmorPreAudioProcessorEditor::onOptionsClosed()
{
    setOptionsVisible (false);
}

void VelmorPreAudioProcessorEditor::onConsoleChosen (std::uint64_t consoleId)
{
    // Dod Uduv goes on only with a console actually joined; a join that
    // failed is reported and changes nothing else.
    const bool joined = joinConsole != nullptr && joinConsole (consoleId);

    if (consoleId != 0)
    {
        if (joined)
            processorRef.setMixLinkForConsole (true);
        else
            dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Console could not be joined",
                                 "The chosen console is not available now. Dod Uduv is unchanged; choose the console again "
                                 "once its VELMOR BUS is running.");
    }

    notifyHostOfStateChange();
}

void VelmorPreAudioProcessorEditor::onHelpActiveChanged (bool on)
{
    processorRef.setFollowHelp (on);
    helpButton.setToggleState (on, juce::dontSendNotification);
    notifyHostOfStateChange();
}

void VelmorPreAudioProcessorEditor::onHelpLanguageChanged (int language)
{
    processorRef.setHelpLanguage (language);
    options->languageBox.setSelectedId (velmor::helpLanguageItem (language), juce::dontSendNotification);
    notifyHostOfStateChange();
}

void VelmorPreAudioProcessorEditor::startIntroductionTour()
{
    onOptionsClosed();
    flyingHelp->startTour();
}

bool VelmorPreAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the editor from the control holding the focus (or the editor
    // itself) when that control did not use them; help and the tour close
    // first, then the options page.
    if (flyingHelp != nullptr && flyingHelp->handleUnusedKey (key))
        return true;

    if (optionsShown && key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        onOptionsClosed();
        return true;
    }
    return false;
}
