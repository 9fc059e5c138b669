#pragma once

#include "velmor/common/processor_base.h"
#include "velmor/kit/services/flying_help.h"
#include "velmor/kit/services/options_page.h"
#include "velmor/kit/services/owned_dialogs.h"
#include "velmor/kit/services/preset_menu.h"
#include "velmor/kit/services/user_preset_store.h"
#include "velmor/kit/widgets/breathing_signature.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/kit/widgets/scaled_backdrop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace velmor
{
/** Milliseconds, high resolution: the time an editor's timer animates by. */
using EditorClock = std::function<double()>;

/** What both editors do alike around their own controls: the per-user
    settings file with the window size and colour set, the options page and
    its choices, hover help and the tour, the console chooser, the user preset
    store with its menu, dialogs and alerts, and the host notifications.

    An editor derives from it, builds its controls and says, through the
    virtual functions below, what is its own: how its pages swap, how a
    console join and a realtime quality choice reach its processor.

    Every window the shell opens belongs to it and is closed, synchronously,
    when the editor goes: a host may close the window at any moment. Message
    thread only. */
class EditorShell : public juce::AudioProcessorEditor,
                    public juce::Timer
{
public:
    /** The texts of an editor's preset dialogs and alerts (the save dialog is
        titled and its name filled in after the product's name). */
    struct PresetTexts
    {
        juce::String savePrompt;
        juce::String deleteTitle = "Delete user preset?";
        /** The delete confirmation's message for a preset name. */
        std::function<juce::String (const juce::String&)> deleteMessage;
        juce::String deleteButton, cancelButton;
        bool deleteOnReturn = false;
        juce::String loadFailedTitle, deleteFailedTitle;
        /** Whether a save under another name than the one typed is reported. */
        bool reportRenamedSave = false;
    };

    /** What sets one plug-in's shell apart. */
    struct Setup
    {
        juce::String productName; // names the settings file and the save dialog
        bool channelStrip = false;
        juce::Image serviceKeyFace;
        UserPresetFormat presetFormat;
        PresetMenu::Setup presetMenu;
        juce::StringArray factoryPresetNames;
        PresetTexts presetTexts;
        /** Shown when a chosen console cannot be joined. */
        juce::String consoleNotJoinedMessage;
        /** The parameter the options page's bounce quality keys write. */
        const char* bounceQualityId = nullptr;
    };

    EditorShell (ProcessorBase& processor, Setup setup, EditorClock clock);
    ~EditorShell() override;

    /** The editors poll their processors on this timer. */
    static constexpr int timerIntervalMs = 33;

    /** The areas the last timer tick asked to repaint, in pixels. */
    const juce::Array<juce::Rectangle<int>>& getLastTickRepaints() const noexcept { return lastTickRepaints; }

    /** How often the still background has been resampled. */
    int getBackdropBuildCount() const noexcept { return backdrop.getBuildCount(); }

    //==============================================================================
    // Window size, colour set and pages.
    void setInterfaceSize (int index, bool save);
    void setColourSet (int index, bool save);
    int getInterfaceSize() const noexcept { return interfaceSize; }
    int getColourSet() const noexcept { return tintCache.getColourSet(); }

    void setOptionsVisible (bool shouldShow);
    bool isOptionsShown() const noexcept { return optionsShown; }

    PreBusOptions* getOptionsPage() const noexcept { return options.get(); }
    FlyingHelp* getHelp() const noexcept { return help.get(); }

    /** The dialogs and message boxes now open (tests answer them). */
    OwnedDialogs& getDialogs() noexcept { return dialogs; }

    //==============================================================================
    // Services.

    /** The console chooser's choice: joins it; a console that cannot be
        joined is reported and changes nothing else. */
    void onConsoleChosen (std::uint64_t consoleId);
    void startIntroductionTour();

    /** Help and the tour close first, then the options page. */
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    // Presets.

    /** The user preset last loaded or saved by this editor; empty after a
        factory sound or when none was. */
    const juce::String& getCurrentUserPresetName() const noexcept { return currentUserPresetName; }
    UserPresetStore& getPresetStore() noexcept { return presetStore; }

    /** The preset menu for these user presets, the current one ticked where
        the menu shows a tick. */
    juce::PopupMenu buildPresetMenu (const juce::StringArray& userNames, const juce::String& current) const;

    /** What a chosen item of a menu built for these names does. */
    void onPresetMenuResult (int id, const juce::StringArray& userNames);
    void showSavePresetDialog();

protected:
    //==============================================================================
    // What each editor does its own way.

    /** Asks the processor to join a console (0: none); true when joined. */
    virtual bool joinConsole (std::uint64_t consoleId) = 0;
    /** After a console was joined by the user's choice. */
    virtual void consoleJoined() {}
    virtual void applyFactoryPreset (int row) = 0;
    /** The options page's realtime quality key (ECO, NORMAL, HIGH). */
    virtual void chooseRealtimeQuality (int index) = 0;
    /** The page swapped in or out: the editor shows the controls that belong. */
    virtual void optionsVisibilityChanged() = 0;
    /** Lights the options page's keys as the processor's state is now. */
    virtual void syncOptionsButtons() = 0;
    /** The current user preset changed (loaded, saved, deleted or cleared). */
    virtual void currentUserPresetChanged() {}
    /** A user preset was saved or deleted (or a delete was tried). */
    virtual void userPresetListChanged() {}

    //==============================================================================
    // One name per role, for the editors.

    /** Tells the host the state outside the parameters changed. */
    void notifyHost();
    /** A host-notified write of a plain value as one gesture; nothing for an
        unknown id. */
    void writeParameter (const juce::String& id, float plainValue);
    /** The time the editor animates by, in milliseconds. */
    double clock() const { return clockSource(); }

    /** Brings help, the HELP key and the language box in line with the
        processor's help state (it may have been restored). */
    void syncHelpState();
    void toggleHelp();

    /** Closes every dialog and pop-up list the editor opened; an editor calls
        it first thing in its destructor, before its controls go. */
    void closeOwnedWindows();

    void setCurrentUserPreset (const juce::String& name);
    void showPresetAlert (const juce::String& title, const juce::String& message);

    /** Repaints an area and notes it among the timer tick's repaints. */
    void repaintArea (juce::Rectangle<int> area);

    ProcessorBase& processorBase;
    const Setup setup;
    MetalTintCache tintCache;
    ScaledBackdrop backdrop;
    BreathingSignature signature;
    LevelMatchLamp levelMatchLamp;
    juce::Array<juce::Rectangle<int>> lastTickRepaints;
    int interfaceSize = 1;
    bool optionsShown = false;

    juce::TextButton helpButton { "HELP" };
    juce::ToggleButton optionsButton { "OPTIONS" };

    /** The stored window size and colour set (held to their ranges). */
    int readStoredInterfaceSize();
    int readStoredColourSet();

private:
    juce::ApplicationProperties settings;
    EditorClock clockSource;
    UserPresetStore presetStore;
    PresetMenu presetMenu;
    juce::String currentUserPresetName;

    std::unique_ptr<FlyingHelp> help;
    std::unique_ptr<PreBusOptions> options;

    // Declared last: closed before anything a dialog's choice touches goes.
    OwnedDialogs dialogs;

    void onHelpActiveChanged (bool on);
    void onHelpLanguageChanged (int language);
    void confirmDeleteUserPreset (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorShell)
};

/** The system's high-resolution millisecond counter. */
double systemClockMs();
} // namespace velmor
