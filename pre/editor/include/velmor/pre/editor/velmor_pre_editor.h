#pragma once

#include "velmor/kit/widgets/artwork_images.h"
#include "velmor/kit/widgets/breathing_signature.h"
#include "velmor/kit/services/console_name_memory.h"
#include "velmor/kit/services/flying_help.h"
#include "velmor/kit/widgets/init_slider.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/kit/services/options_page.h"
#include "velmor/kit/services/owned_dialogs.h"
#include "velmor/kit/widgets/scaled_backdrop.h"
#include "velmor/kit/services/user_preset_store.h"
#include "velmor/kit/services/web_link.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include "velmor/common/circuits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/*  The window of VELMOR PRE: every control of the channel strip drawn from the
    build-time artwork and bound to its parameter, the LED meters, the circuit
    display and the console status line, the preset menu and its dialogs, and
    the interface kit's help bubble and tour, options page and console chooser.

    The editor polls the processor on a 33 ms timer instead of listening to it,
    and repaints only the areas whose look changed. Everything it shows comes
    from the processor and the per-user settings file, so any number of
    editors may come and go over one processor. Message thread only.

    Its dialogs and pop-up menus belong to it and are closed, synchronously,
    when it is destroyed: a host may close the window at any moment. */
class VelmorPreAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer
{
public:
    explicit VelmorPreAudioProcessorEditor (VelmorPreAudioProcessor& processor);
    ~VelmorPreAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    class VelmorLookAndFeel;

    /** The invisible click area over the maker's logo and product name. */
    using LogoLinkButton = velmor::LogoLinkButton;

    //==============================================================================
    // Layout and pages.
    void setInterfaceSize (int index, bool save);
    void setColourSet (int index, bool save);
    void setOptionsVisible (bool shouldShow);
    bool isOptionsShown() const noexcept { return optionsShown; }
    int getInterfaceSize() const noexcept { return interfaceSize; }
    int getColourSet() const noexcept { return tintCache.getColourSet(); }

    /** A host-notified write of a plain value; nothing for an unknown id. */
    void setParameterValue (const juce::String& id, float value);

    //==============================================================================
    // Time source of the timer (ms, high resolution); tests inject their own.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** Why a circuit has no working model, empty while it has one. Reads the
        processor's audio path unless replaced (tests). */
    std::function<juce::String (int circuit)> circuitProblem;

    /** Joins a console for the console chooser (the processor's
        selectConsole unless replaced); returns whether it could be joined. */
    std::function<bool (std::uint64_t consoleId)> joinConsole;

    /** The console chooser's choice: joins it and, when joined, switches Dod
        Uduv on for it; a failed join is reported and changes nothing else. */
    void onConsoleChosen (std::uint64_t consoleId);

    /** The areas the last timer tick asked to repaint, in pixels. */
    const juce::Array<juce::Rectangle<int>>& getLastTickRepaints() const noexcept { return lastTickRepaints; }

    /** The dialogs and message boxes now open (tests answer them). */
    velmor::OwnedDialogs& getDialogs() noexcept { return dialogs; }

    /** How often the still background has been resampled. */
    int getBackdropBuildCount() const noexcept { return backdrop.getBuildCount(); }

    /** The text the circuit display shows for a circuit; empty for an
        index outside the circuit keys. */
    juce::String getCircuitDisplayText (int circuit) const;

    velmor::PreBusOptions* getOptionsPage() const noexcept { return options.get(); }
    velmor::FlyingHelp* getFlyingHelp() const noexcept { return flyingHelp.get(); }
    const juce::String& getCurrentUserPresetName() const noexcept { return currentUserPresetName; }
    float getMeterLevel (int index) const noexcept { return meterLevels[(size_t) juce::jlimit (0, 1, index)]; }
    bool isCircuitUnavailable (int circuit) const noexcept;

    /** Rebuilds the preset menu and shows a user preset's name (empty: none). */
    void refreshPresetMenu (const juce::String& name);

    static constexpr int timerIntervalMs = 33;
    static constexpr double circuitFadeMs = 420.0;

private:
    //==============================================================================
    velmor::LevelMatchLamp levelMatchLamp;
    velmor::MetalTintCache tintCache;
    VelmorPreAudioProcessor& processorRef;
    std::unique_ptr<VelmorLookAndFeel> editorLookAndFeel;

    // Controls, named as the help texts expect (the look-and-feel draws each
    // by the face it was given); tests find them by those names as a user
    // finds them by what they show.
    std::array<velmor::DrawnAreaSlider, 4> knobs;
    velmor::DrawnAreaSlider mixSlider;
    juce::ToggleButton aliveButton { "ALIVE" };
    juce::ToggleButton mixLinkButton { "DOD UDUV" };
    juce::ToggleButton gainMatchButton { "MATCH" };
    std::array<juce::ToggleButton, velmor::numCircuits> circuitButtons;
    juce::ToggleButton lowCutButton { "OFF" };
    velmor::InitSlider lowCutSlider;
    std::array<juce::ToggleButton, 3> slopeButtons;
    juce::ComboBox presetBox;
    juce::TextButton helpButton { "HELP" };
    juce::ToggleButton optionsButton { "OPTIONS" };
    LogoLinkButton logoLink;
    juce::Label statusLabel;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> gainMatchAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lowCutAttachment;

    velmor::UserPresetStore presetStore;
    velmor::ConsoleNameMemory consoleNames { processorRef.getConnection() };
    juce::String currentUserPresetName;

    velmor::BreathingSignature signature;
    velmor::ArtworkAtSizes headerOverlayImages, surfaceImages, detailsSurfaceImages;
    std::array<juce::Image, 4> meterLedImages;
    velmor::ScaledBackdrop backdrop;

    std::unique_ptr<velmor::PreBusOptions> options;
    std::unique_ptr<velmor::FlyingHelp> flyingHelp;
    juce::ApplicationProperties settings;

    bool optionsShown = false;
    bool servicesInitialised = false;
    int interfaceSize = 1;
    std::array<float, 2> meterLevels {};
    std::array<int, 2> shownMeterSteps { -1, -1 };
    float shownAlive = -1.0f;
    int currentCircuit = -1, previousCircuit = -1;
    double circuitChangeMs = 0.0;
    float circuitFade = 1.0f;
    std::array<bool, velmor::numCircuits> circuitUnavailable {};
    juce::Array<juce::Rectangle<int>> lastTickRepaints;

    // Declared last: closed before anything a dialog's choice touches goes.
    velmor::OwnedDialogs dialogs;

    //==============================================================================
    void configureKnob (juce::Slider& slider, const juce::String& name, const juce::String& tooltip);
    void addControls();

    void onCircuitClicked (int index);
    void migrateLegacyLowCut();
    void resetLowCut();
    void onLowCutClicked();
    void onLowCutSlopeClicked (int slope);
    void onMixLinkClicked();
    void onHelpClicked();
    void onOptionsClicked();

    // Layout (editor layout file).
    void updateOptionsVisibility();
    void syncOptionsButtons();

    // Timer.
    void updateConsoleStatus();
    void updateCircuits (double now, bool& descriptorChanged);
    void updateLowCut();
    void updateCircuitAvailability();
    void repaintDesignArea (float x, float y, float w, float h);

    // Painting.
    void drawLedMeter (juce::Graphics& g, juce::Rectangle<float> area, float level) const;
    void drawCircuitDescriptor (juce::Graphics& g, juce::Rectangle<float> area, int circuit) const;

    // Presets.
    void presetMenuChanged();
    void showSavePresetDialog();
    void confirmDeleteSelectedPreset();
    void showPresetAlert (const juce::String& title, const juce::String& message);

    // Services.
    void initialiseServices();
    void syncHelpState();
    void notifyHostOfStateChange();
    void onInterfaceSizeChosen (int index);
    void onColourSetChosen (int index);
    void onRealtimeQualityChosen (int index);
    void onBounceQualityChosen (int index);
    void onOptionsClosed();
    void onHelpActiveChanged (bool on);
    void onHelpLanguageChanged (int language);
    void startIntroductionTour();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPreAudioProcessorEditor)
};
