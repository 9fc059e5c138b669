/*
 * The shared editor base: it owns the help overlay, the options panel with its console selector,
 * the HELP and OPTIONS header keys, the preset store and menu, and a per-user settings file for
 * window size and colour set. Callbacks from the overlay and the panel come back into the shell,
 * which writes the processor's state and calls notifyHost so the host sees a non-parameter change.
 * Preset menu results are decoded into actions that load, save or delete through the store, then
 * reported through currentUserPresetChanged and userPresetListChanged. Open dialogs and popup
 * menus are closed when the editor is destroyed.
 */
#include "velmor/kit/services/editor_shell.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/widgets/control_face.h"

namespace velmor
{
namespace
{
// Overlays on descendants (the mix bus's connect panel has its own help)
// read the help state from these properties of the editor.
const juce::Identifier helpActiveProperty { "velmorHelpActive" };
const juce::Identifier helpLanguageProperty { "velmorHelpLanguage" };
} // namespace

// Default clock, used when the constructor receives a null EditorClock.
double systemClockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Members initialise in declaration order, and presetStore and presetMenu read setup after it is
// moved in, so setup must be declared before them.
EditorShell::EditorShell (ProcessorBase& p, Setup s, EditorClock c)
    : juce::AudioProcessorEditor (p),
      processorBase (p),
      setup (std::move (s)),
      clockSource (c != nullptr ? std::move (c) : EditorClock (systemClockMs)),
      presetStore (p.getParameterState(), setup.presetFormat),
      presetMenu (setup.presetMenu)
{
    // The storage options must be set before any stored setting is read or written.
    settings.setStorageParameters (makeEditorSettingsOptions (setup.productName));

    help = std::make_unique<FlyingHelp> (*this, setup.channelStrip);
    addChildComponent (*help);
    help->onActiveChange = [this] (bool on) { onHelpActiveChanged (on); };
    help->onLanguageChange = [this] (int language) { onHelpLanguageChanged (language); };

    options = std::make_unique<PreBusOptions> (setup.channelStrip, setup.serviceKeyFace);
    addChildComponent (*options);
    // Size and quality changes are followed by syncOptionsButtons so the panel's keys show the new
    // state; size and colour changes pass save = true so the choice is stored.
    options->onWindowSizeChange = [this] (int i) {
        setInterfaceSize (i, true);
        syncOptionsButtons();
    };
    options->onColourSetChange = [this] (int i) { setColourSet (i, true); };
    options->onRealtimeQualityChange = [this] (int i) {
        chooseRealtimeQuality (i);
        syncOptionsButtons();
    };
    options->onBounceQualityChange = [this] (int i) {
        // The bounce quality index goes to the processor as a plain parameter value.
        writeParameter (setup.bounceQualityId, (float) i);
        syncOptionsButtons();
    };
    options->onClose = [this] { setOptionsVisible (false); };
    options->onHelpLanguageChange = [this] (int language) { help->setLanguage (language, true); };
    options->onIntroduction = [this] { startIntroductionTour(); };
    // A new separate console is offered only when the editor is not a channel strip.
    options->setConsoleSelector (std::make_unique<ConsoleSelector> (p.getConnection(), ! setup.channelStrip,
                                                                    [this] (std::uint64_t id) { onConsoleChosen (id); }));

    setControlFace (helpButton, ControlFace::serviceKey);
    helpButton.setName ("HEADER HELP");
    helpButton.onClick = [this] { toggleHelp(); };

    setControlFace (optionsButton, ControlFace::serviceKey);
    optionsButton.setName ("HEADER OPTIONS");
    // The key toggles from the shell's own optionsShown flag, not from the button's toggle state.
    optionsButton.onClick = [this] { setOptionsVisible (! optionsShown); };
}

EditorShell::~EditorShell()
{
    // Dialog callbacks capture this, so they are closed before the editor goes away.
    closeOwnedWindows();
}

void EditorShell::closeOwnedWindows()
{
    dialogs.closeAll();
    closePopupMenusOf (*this);
}

//==============================================================================
int EditorShell::readStoredInterfaceSize()
{
    // Stored values are clamped, so an out-of-range or hand-edited file still gives an index from
    // 0 to 2; the default is 1.
    return juce::jlimit (0, 2, readEditorSetting (settings, "interfaceSize", 1));
}

int EditorShell::readStoredColourSet()
{
    return juce::jlimit (0, numColourSets - 1, readEditorSetting (settings, "colourSet", 0));
}

void EditorShell::setInterfaceSize (int index, bool save)
{
    interfaceSize = juce::jlimit (0, 2, index);
    // The clamped index keeps the lookup inside the three-entry size tables.
    setSize (design::windowWidths[(size_t) interfaceSize], design::windowHeights[(size_t) interfaceSize]);

    if (save)
        storeEditorSetting (settings, "interfaceSize", interfaceSize);
}

void EditorShell::setColourSet (int index, bool save)
{
    const int c = juce::jlimit (0, numColourSets - 1, index);
    tintCache.setColourSet (c);
    // colourBox item ids are one-based: colour set 0 is item 1.
    options->colourBox.setSelectedId (c + 1, juce::dontSendNotification);

    if (save)
        storeEditorSetting (settings, "colourSet", c);

    repaint();
}

void EditorShell::repaintArea (juce::Rectangle<int> area)
{
    // The area is recorded in lastTickRepaints as well as repainted.
    lastTickRepaints.add (area);
    repaint (area);
}

void EditorShell::setOptionsVisible (bool shouldShow)
{
    // The toggle state is set even on a repeated call, but optionsVisibilityChanged runs only on a
    // real change.
    optionsButton.setToggleState (shouldShow, juce::dontSendNotification);
    if (shouldShow == optionsShown)
        return;

    optionsShown = shouldShow;
    optionsVisibilityChanged();
}

//==============================================================================
void EditorShell::notifyHost()
{
    processorBase.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void EditorShell::writeParameter (const juce::String& id, float plainValue)
{
    processorBase.setParameterValue (id, plainValue);
}

void EditorShell::onConsoleChosen (std::uint64_t consoleId)
{
    // joinConsole is called for 0 too; only a nonzero id leads to consoleJoined or the warning.
    const bool joined = joinConsole (consoleId);

    if (consoleId != 0)
    {
        if (joined)
            consoleJoined();
        else
            dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Console could not be joined",
                                 setup.consoleNotJoinedMessage);
    }

    // The host is notified in every case, whether the join succeeded or not.
    notifyHost();
}

//==============================================================================
void EditorShell::syncHelpState()
{
    // The processor holds the help state; the editor copies it into its properties for descendant
    // overlays, then into the overlay and language box without firing their callbacks.
    const auto [on, language] = processorBase.getHelpState();

    getProperties().set (helpActiveProperty, on);
    getProperties().set (helpLanguageProperty, language);

    mirrorHelpState (*help, options->languageBox, language, on);
    // The key follows the overlay's state after mirroring.
    helpButton.setToggleState (help->isActive(), juce::dontSendNotification);
}

void EditorShell::toggleHelp()
{
    // notify = true goes through onHelpActiveChanged, which writes the state to the processor and
    // the host.
    help->setActive (! help->isActive(), true);
}

void EditorShell::onHelpActiveChanged (bool on)
{
    processorBase.setFollowHelp (on);
    helpButton.setToggleState (on, juce::dontSendNotification);
    getProperties().set (helpActiveProperty, on);
    notifyHost();
}

void EditorShell::onHelpLanguageChanged (int language)
{
    processorBase.setHelpLanguage (language);
    // The language box is kept in step without sending a change back.
    options->languageBox.setSelectedId (helpLanguageItem (language), juce::dontSendNotification);
    getProperties().set (helpLanguageProperty, language);
    notifyHost();
}

void EditorShell::startIntroductionTour()
{
    setOptionsVisible (false);
    help->startTour();
}

bool EditorShell::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the editor from the control holding the focus (or the editor
    // itself) when that control did not use them.
    if (help->handleUnusedKey (key))
        return true;

    // Escape without modifiers closes the panel only after the help overlay declined the key, so
    // help gets the first claim on Escape.
    if (optionsShown && key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        setOptionsVisible (false);
        return true;
    }
    return false;
}

//==============================================================================
juce::PopupMenu EditorShell::buildPresetMenu (const juce::StringArray& userNames, const juce::String& current) const
{
    return presetMenu.build (setup.factoryPresetNames, userNames, current);
}

void EditorShell::onPresetMenuResult (int id, const juce::StringArray& userNames)
{
    using Action = PresetMenu::Choice::Action;
    const auto choice = presetMenu.decode (id, setup.factoryPresetNames.size(), userNames);

    switch (choice.action)
    {
        case Action::applyFactory:
            applyFactoryPreset (choice.row);
            // A factory preset clears the current user preset name, so DELETE SELECTED then has
            // nothing to act on.
            setCurrentUserPreset ({});
            break;

        case Action::loadUser:
        {
            // The name becomes current only once its preset has loaded.
            const auto loaded = presetStore.loadUserPreset (choice.name);
            if (loaded.wasOk())
                setCurrentUserPreset (choice.name);
            else
                showPresetAlert (setup.presetTexts.loadFailedTitle, loaded.getErrorMessage());
            break;
        }

        case Action::deleteUser: confirmDeleteUserPreset (choice.name); break;

        case Action::deleteSelected:
            // With no current user preset, DELETE SELECTED explains rather than asking for
            // confirmation.
            if (currentUserPresetName.isEmpty())
                showPresetAlert ("No user preset selected", "Load a user preset first, then choose DELETE SELECTED.");
            else
                confirmDeleteUserPreset (currentUserPresetName);
            break;

        case Action::save: showSavePresetDialog(); break;
        case Action::none: break;
    }
}

void EditorShell::showSavePresetDialog()
{
    const auto& texts = setup.presetTexts;
    auto& window = dialogs.create ("Save " + setup.productName + " preset", texts.savePrompt);
    // The suggested name uses the product name's last word: "Alpha Beta" gives "My Beta preset"; a
    // name with no space is used whole.
    window.addTextEditor ("presetName", "My " + setup.productName.fromLastOccurrenceOf (" ", false, false) + " preset",
                          "Preset name");
    // SAVE returns 1 and answers Return; CANCEL returns 0 and answers Escape.
    window.addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Saved the moment SAVE is chosen, while this editor exists: a window
    // closed right after the choice cannot drop the save.
    dialogs.open (window, [this] (int result, juce::AlertWindow& w) {
        if (result != 1)
            return;

        juce::String usedName;
        const auto requested = w.getTextEditorContents ("presetName");
        // saveUserPreset returns through usedName the name it really stored under, which can
        // differ from the typed one.
        const auto saved = presetStore.saveUserPreset (requested, usedName);

        if (saved.failed())
        {
            showPresetAlert ("Preset could not be saved", saved.getErrorMessage());
            return;
        }

        // The saved preset becomes current and the list is told it changed.
        setCurrentUserPreset (usedName);
        userPresetListChanged();

        // A name that was taken (or not storable as typed) is never
        // overwritten; the user learns the name the preset really has.
        if (setup.presetTexts.reportRenamedSave && usedName != requested.trim())
            dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Preset saved",
                                 "Saved as \"" + usedName + "\": the name \"" + requested.trim() + "\" was taken or not allowed.");
    });
}

void EditorShell::confirmDeleteUserPreset (const juce::String& name)
{
    const auto& texts = setup.presetTexts;
    auto& window = dialogs.create (texts.deleteTitle, texts.deleteMessage (name), juce::MessageBoxIconType::WarningIcon);
    // Return triggers delete only when deleteOnReturn is set; Escape always cancels.
    if (texts.deleteOnReturn)
        window.addButton (texts.deleteButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
    else
        window.addButton (texts.deleteButton, 1);
    window.addButton (texts.cancelButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // name is captured by value, so the dialog acts on the preset named when it opened, even if
    // the current preset changes meanwhile.
    dialogs.open (window, [this, name] (int result, juce::AlertWindow&) {
        if (result != 1)
            return;

        const auto deleted = presetStore.deleteUserPreset (name);
        if (deleted.failed())
            showPresetAlert (setup.presetTexts.deleteFailedTitle, deleted.getErrorMessage());

        // A preset that failed to go may still be there and stays current,
        // unless delete acted on the selection, which it always uses up.
        const bool selectionUsed = setup.presetMenu.form == PresetMenu::Form::sectioned;
        if (name == currentUserPresetName && (deleted.wasOk() || selectionUsed))
            setCurrentUserPreset ({});
        // The list is refreshed after a failed delete as well.
        userPresetListChanged();
    });
}

void EditorShell::setCurrentUserPreset (const juce::String& name)
{
    currentUserPresetName = name;
    currentUserPresetChanged();
}

void EditorShell::showPresetAlert (const juce::String& title, const juce::String& message)
{
    dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace velmor
