#pragma once

#include "velmor/bus/editor/compare_strip.h"
#include "velmor/bus/editor/led_meter.h"
#include "velmor/bus/editor/scoreboard.h"
#include "velmor/bus/processor/velmor_bus_processor.h"
#include "velmor/kit/widgets/artwork_images.h"
#include "velmor/kit/widgets/breathing_signature.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/flying_help.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/kit/services/options_page.h"
#include "velmor/kit/services/owned_dialogs.h"
#include "velmor/kit/widgets/scaled_backdrop.h"
#include "velmor/kit/services/user_preset_store.h"
#include "velmor/kit/services/web_link.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

/*  The window of VELMOR BUS: five knobs, the CHARACTER keys and SWEET, the
    LED side meters and the four-cell scoreboard, the console strip below the
    header, and the header keys ALIVE, PRESET, DOD UDUV, OPTIONS and HELP with
    the breathing signature; OPTIONS swaps the main page for the shared
    options page. Every control is bound to its parameter both ways.

    The editor polls the processor on a 33 ms timer and repaints only what
    looks different; the photographed surfaces are resampled once per size,
    colour set and page. Any number of editors may come and go over one
    processor. Message thread only.

    Its dialogs, pop-up menus and the console strip's call-out belong to it
    and are closed, synchronously, when it is destroyed: a host may close the
    window at any moment. */
class VelmorBusAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer
{
public:
    explicit VelmorBusAudioProcessorEditor (VelmorBusAudioProcessor& processor);
    ~VelmorBusAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    class BusLookAndFeel;
    using LogoLinkButton = velmor::LogoLinkButton;

    static constexpr int timerIntervalMs = 33;

    //==============================================================================
    // Layout and pages.
    void setInterfaceSize (int index, bool save);
    void setColourSet (int colourSet, bool save);
    int findNearestInterfaceSize() const;
    const velmor::design::bus::Layout& getCurrentLayout() const;
    int getInterfaceSize() const noexcept { return interfaceSize; }
    int getColourSet() const noexcept { return tintCache.getColourSet(); }
    void toggleOptions();
    bool isOptionsShown() const noexcept { return optionsShown; }

    //==============================================================================
    // Time source of the timer (ms, high resolution); tests inject their own.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** The four cells the scoreboard shows now, as the user reads them. */
    std::array<velmor::bus::ScoreboardCell, 4> getScoreboardCells() const;
    int getMeterView() const;

    const velmor::bus::BusMeterState& getMeterState() const noexcept { return meterState; }
    int getPreLinkCount() const noexcept { return preLinkCount; }

    /** The areas the last timer tick asked to repaint, in pixels. */
    const juce::Array<juce::Rectangle<int>>& getLastTickRepaints() const noexcept { return lastTickRepaints; }

    /** The dialogs and message boxes now open (tests answer them). */
    velmor::OwnedDialogs& getDialogs() noexcept { return dialogs; }
    bool isPresetMenuOpen() const noexcept { return presetMenu.isOpen(); }

    /** How often the still background has been resampled. */
    int getBackdropBuildCount() const noexcept { return backdrop.getBuildCount(); }

    velmor::PreBusOptions* getOptionsPage() const noexcept { return optionsPage.get(); }
    velmor::FlyingHelp* getHelpOverlay() const noexcept { return helpOverlay.get(); }
    velmor::bus::CompareStrip* getCompareStrip() const noexcept { return compareStrip.get(); }

    //==============================================================================
    // Presets (menu ids and the actions behind them).
    enum PresetMenuId
    {
        presetMenuDismissed = 0,
        initPresetId = 1,
        lastFactoryId = 14,
        savePresetId = 900,
        firstUserPresetId = 10000
    };

    /** The menu the PRESET key opens, for a list of user preset names. */
    static juce::PopupMenu buildPresetMenu (const juce::StringArray& userPresets, const juce::String& current);
    static juce::PopupMenu buildDemoPresetMenu();

    /** What a chosen menu item does (the menu's asynchronous result). */
    void onPresetMenuResult (int id, const juce::StringArray& userPresets);
    void showPresetMenu();
    void showSavePresetDialog();

    /** The user preset last loaded or saved by this editor; empty after a
        factory sound or when none was. */
    const juce::String& getCurrentUserPresetName() const noexcept { return currentUserPresetName; }
    velmor::UserPresetStore& getPresetStore() noexcept { return presetStore; }

    //==============================================================================
    // Services.
    void onConsoleChosen (std::uint64_t consoleId);
    void startIntroductionTour();

private:
    //==============================================================================
    velmor::LevelMatchLamp levelMatchLamp;
    velmor::MetalTintCache tintCache;
    VelmorBusAudioProcessor& processorRef;
    std::unique_ptr<BusLookAndFeel> busLookAndFeel;

    // Controls, named as the help texts expect (the look-and-feel draws each
    // by the face it was given); tests find them by those names as a user
    // finds them by what they show.
    std::array<velmor::DrawnAreaSlider, 5> knobs;
    std::array<juce::ToggleButton, 3> characterButtons;
    juce::ToggleButton sweetButton { "SWEET" };
    juce::TextButton presetButton { "PRESET" };
    juce::ToggleButton aliveButton { "ALIVE" };
    juce::ToggleButton mixLinkButton { "DOD UDUV" };
    juce::ToggleButton optionsButton { "OPTIONS" };
    juce::TextButton helpButton { "HELP" };
    juce::TextButton meterViewButton { "METER VIEW" };
    juce::TextButton scoreboardResetButton;
    juce::ToggleButton levelMatchButton { "LEVEL MATCH" };
    LogoLinkButton logoButton;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 5> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment, mixLinkAttachment,
        levelMatchAttachment, sweetAttachment;

    velmor::UserPresetStore presetStore;
    juce::String currentUserPresetName;

    velmor::BreathingSignature signature;
    velmor::ArtworkAtSizes surfaceImages, optionsHeaderImages;
    std::array<juce::Image, 4> meterLedImages;
    juce::Image optionsBayImage, serviceFaceImage;
    velmor::ScaledBackdrop backdrop;

    std::unique_ptr<velmor::PreBusOptions> optionsPage;
    std::unique_ptr<velmor::bus::CompareStrip> compareStrip;
    std::unique_ptr<velmor::FlyingHelp> helpOverlay;
    juce::ApplicationProperties settings;

    bool optionsShown = false;
    bool servicesInitialised = false;
    int interfaceSize = 1;
    velmor::bus::BusMeterState meterState;
    int preLinkCount = 0;

    // What the window shows now, to repaint only what changed.
    std::array<velmor::bus::LedMeterLook, 2> shownMeters;
    std::array<velmor::bus::ScoreboardCell, 4> shownCells;
    bool shownMeteringValid = false;
    float shownAliveEmphasis = -1.0f;
    juce::Array<juce::Rectangle<int>> lastTickRepaints;

    velmor::OwnedPopupMenu presetMenu;
    // Declared last: closed before anything a dialog's choice touches goes.
    velmor::OwnedDialogs dialogs;

    //==============================================================================
    void configureKnob (juce::Slider& slider, const juce::String& name);
    void configureOptionKnob (velmor::PreBusOptions::SliderIndex index, const juce::String& label, const char* parameterId,
                              const juce::String& suffix, const juce::String& tooltip);
    void addControls();
    void mountCompareStrip();

    float parameterValue (const char* id, float fallback = 0.0f) const;
    void writeWithoutGesture (const char* id, float plainValue);
    void writeAsGesture (const char* id, float plainValue);
    void notifyHostStateChanged();

    // Click handlers.
    void onCharacterClicked (int index);
    void onHelpClicked();
    void onMeterViewClicked();
    void onScoreboardResetClicked();

    // Timer.
    void updateMeters();
    void repaintChangedAreas (bool signatureMoved);
    void repaintArea (juce::Rectangle<int> area);
    void syncOptionsButtons();

    // Painting.
    void paintBackdrop (juce::Graphics& g, int width, int height);
    juce::Rectangle<int> getLayoutRect (int index) const;

    // Presets.
    void showPresetAlert (const juce::String& title, const juce::String& message);
    void confirmDeleteUserPreset (const juce::String& name);

    // Services.
    void initialiseServices();
    void syncHelpState();
    void onInterfaceSizeChosen (int index);
    void onColourSetChosen (int index);
    void onRealtimeQualityChosen (int index);
    void onBounceQualityChosen (int index);
    void onBreatheChosen (int index);
    void onMeterResetChosen();
    void onHelpActiveChanged (bool on);
    void onHelpLanguageChanged (int language);
    void switchMixLinkOn();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorBusAudioProcessorEditor)
};
