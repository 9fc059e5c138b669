#pragma once

#include "velmor/kit/widgets/artwork_images.h"
#include "velmor/kit/widgets/drawn_area_slider.h"
#include "velmor/kit/services/console_name_memory.h"
#include "velmor/kit/services/editor_shell.h"
#include "velmor/kit/widgets/init_slider.h"
#include "velmor/kit/services/web_link.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include "velmor/common/circuits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/*  What the channel strip's editor asks of its processor beyond parameters
    and the view every editor reads: why a circuit has no working model, and
    joining a console. The processor answers; tests may answer otherwise. */
class PreEditorCommands
{
public:
    explicit PreEditorCommands (VelmorPreAudioProcessor& p) : processor (p) {}
    virtual ~PreEditorCommands() = default;

    /** Why a circuit has no working model, empty while it has one. */
    virtual juce::String circuitProblem (velmor::Circuit circuit) const;

    /** Joins a console (0: none); whether it could be joined. */
    virtual bool joinConsole (std::uint64_t consoleId);

protected:
    VelmorPreAudioProcessor& processor;
};

/*  The window of VELMOR PRE: every control of the channel strip drawn from the
    build-time artwork and bound to its parameter, the LED meters, the circuit
    display and the console status line, the preset menu and its dialogs, and
    the interface kit's help bubble and tour, options page and console chooser
    (the editor shell's).

    The editor polls the processor on a 33 ms timer instead of listening to it,
    and repaints only the areas whose look changed. Everything it shows comes
    from the processor and the per-user settings file, so any number of
    editors may come and go over one processor. Message thread only.

    Its dialogs and pop-up menus belong to it and are closed, synchronously,
    when it is destroyed: a host may close the window at any moment. */
class VelmorPreAudioProcessorEditor : public velmor::EditorShell
{
public:
    /** The clock defaults to the system's, the commands to the processor's. */
    explicit VelmorPreAudioProcessorEditor (VelmorPreAudioProcessor& processor, velmor::EditorClock clock = {},
                                            std::unique_ptr<PreEditorCommands> commands = {});
    ~VelmorPreAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    class VelmorLookAndFeel;

    /** The invisible click area over the maker's logo and product name. */
    using LogoLinkButton = velmor::LogoLinkButton;

    //==============================================================================
    /** The text the circuit display shows for a circuit; empty for a value
        that names no circuit. */
    juce::String getCircuitDisplayText (velmor::Circuit circuit) const;

    float getMeterLevel (int index) const noexcept { return meterLevels[(size_t) juce::jlimit (0, 1, index)]; }
    bool isCircuitUnavailable (velmor::Circuit circuit) const noexcept;

    /** Rebuilds the preset menu from the user presets on disk. */
    void refreshPresetMenu();

    static constexpr double circuitFadeMs = 420.0;

private:
    //==============================================================================
    VelmorPreAudioProcessor& processorRef;
    std::unique_ptr<PreEditorCommands> commands;
    std::unique_ptr<VelmorLookAndFeel> editorLookAndFeel;

    // Controls, named as the help texts expect (the look-and-feel draws each
    // by the face it was given); tests find them by those names as a user
    // finds them by what they show.
    std::array<velmor::DrawnAreaSlider, 4> knobs;
    velmor::DrawnAreaSlider mixSlider;
    juce::ToggleButton aliveButton { "ALIVE" };
    juce::ToggleButton mixLinkButton { "DOD UDUV" };
    juce::ToggleButton gainMatchButton { "MATCH" };
    std::array<juce::ToggleButton, velmor::numCircuits> circuitButtons; // in the order of the "model" choice
    juce::ToggleButton lowCutButton { "OFF" };
    velmor::InitSlider lowCutSlider;
    std::array<juce::ToggleButton, 3> slopeButtons;
    juce::ComboBox presetBox;
    LogoLinkButton logoLink;
    juce::Label statusLabel;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> gainMatchAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lowCutAttachment;

    velmor::ConsoleNameMemory consoleNames { processorRef.getConnection() };
    juce::StringArray presetMenuNames; // the user presets the menu lists

    velmor::ArtworkAtSizes headerOverlayImages, surfaceImages, detailsSurfaceImages;
    std::array<juce::Image, 4> meterLedImages;

    std::array<float, 2> meterLevels {};
    std::array<int, 2> shownMeterSteps { -1, -1 };
    float shownAlive = -1.0f;
    velmor::Circuit currentCircuit {}, previousCircuit {};
    double circuitChangeMs = 0.0;
    float circuitFade = 1.0f;
    std::array<bool, velmor::numCircuits> circuitUnavailable {}; // by circuit

    //==============================================================================
    void configureKnob (juce::Slider& slider, const juce::String& name, const juce::String& tooltip);
    void addControls();

    juce::ToggleButton& circuitKey (velmor::Circuit circuit) { return circuitButtons[(size_t) velmor::choiceIndexOf (circuit)]; }
    void onCircuitClicked (velmor::Circuit circuit);
    void migrateLegacyLowCut();
    void resetLowCut();
    void onLowCutClicked();
    void onLowCutSlopeClicked (int slope);
    void onMixLinkClicked();

    // Layout (editor layout file).
    void optionsVisibilityChanged() override;
    void updateOptionsVisibility();
    void syncOptionsButtons() override;

    // Timer.
    void updateConsoleStatus();
    void updateCircuits (double now, bool& descriptorChanged);
    void updateLowCut();
    void updateCircuitAvailability();
    void repaintDesignArea (float x, float y, float w, float h);

    // Painting.
    void drawLedMeter (juce::Graphics& g, juce::Rectangle<float> area, float level) const;
    void drawCircuitDescriptor (juce::Graphics& g, juce::Rectangle<float> area, velmor::Circuit circuit) const;

    // Presets.
    void presetMenuChanged();
    void applyFactoryPreset (int row) override;
    void userPresetListChanged() override;

    // Services.
    bool joinConsole (std::uint64_t consoleId) override;
    void consoleJoined() override;
    void chooseRealtimeQuality (int index) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPreAudioProcessorEditor)
};
