#pragma once

#include "velmor/bus/editor/compare_strip.h"
#include "velmor/bus/editor/led_meter.h"
#include "velmor/bus/editor/scoreboard.h"
#include "velmor/bus/processor/velmor_bus_processor.h"
#include "velmor/kit/widgets/artwork_images.h"
#include "velmor/kit/widgets/drawn_area_slider.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/editor_shell.h"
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
class VelmorBusAudioProcessorEditor : public velmor::EditorShell
{
public:
    /** The clock defaults to the system's. */
    explicit VelmorBusAudioProcessorEditor (VelmorBusAudioProcessor& processor, velmor::EditorClock clock = {});
    ~VelmorBusAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    class BusLookAndFeel;
    using LogoLinkButton = velmor::LogoLinkButton;


    //==============================================================================
    // Layout.
    int findNearestInterfaceSize() const;
    const velmor::design::bus::Layout& getCurrentLayout() const;

    /** The four cells the scoreboard shows now, as the user reads them. */
    std::array<velmor::bus::ScoreboardCell, 4> getScoreboardCells() const;
    int getMeterView() const;

    const velmor::bus::BusMeterState& getMeterState() const noexcept { return meterState; }
    int getPreLinkCount() const noexcept { return preLinkCount; }


    bool isPresetMenuOpen() const noexcept { return presetMenu.isOpen(); }


    velmor::bus::CompareStrip* getCompareStrip() const noexcept { return compareStrip.get(); }

    //==============================================================================
    // Presets: the menu ids of the PRESET key's menu.
    enum PresetMenuId
    {
        savePresetId = 900
    };

    /** Opens the PRESET key's menu. */
    void showPresetMenu();

private:
    //==============================================================================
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
    juce::TextButton meterViewButton { "METER VIEW" };
    juce::TextButton scoreboardResetButton;
    juce::ToggleButton gainMatchButton { "LEVEL MATCH" };
    LogoLinkButton logoButton;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 5> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment, mixLinkAttachment,
        gainMatchAttachment, sweetAttachment;

    // PRE DRIVE, PRE ALIVE, BUS ALIVE and SWEET AMOUNT, shown on the options page.
    std::array<velmor::DrawnAreaSlider, 4> optionKnobs;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> optionKnobAttachments;

    velmor::ArtworkAtSizes surfaceImages, optionsHeaderImages;
    std::array<juce::Image, 4> meterLedImages;
    juce::Image optionsBayImage, serviceFaceImage;

    std::unique_ptr<velmor::bus::CompareStrip> compareStrip;
    velmor::bus::BusMeterState meterState;
    int preLinkCount = 0;

    // What the window shows now, to repaint only what changed.
    std::array<velmor::bus::LedMeterLook, 2> shownMeters;
    std::array<velmor::bus::ScoreboardCell, 4> shownCells;
    bool shownMeteringValid = false;
    float shownAliveEmphasis = -1.0f;

    velmor::OwnedPopupMenu presetMenu;

    //==============================================================================
    void configureKnob (juce::Slider& slider, const juce::String& name);
    void configureOptionKnob (int k);
    void addControls();
    void mountCompareStrip();

    float parameterValue (const char* id, float fallback = 0.0f) const;
    void writeWithoutGesture (const char* id, float plainValue);

    // Click handlers.
    void onCharacterClicked (int index);
    void onMeterViewClicked();
    void onScoreboardResetClicked();

    // Timer.
    void updateMeters();
    void repaintChangedAreas (bool signatureMoved);
    void syncOptionsButtons() override;

    // Painting.
    void paintBackdrop (juce::Graphics& g, int width, int height);
    juce::Rectangle<int> getLayoutRect (int index) const;

    // Presets.
    void applyFactoryPreset (int row) override;
    void currentUserPresetChanged() override;

    // Services.
    bool joinConsole (std::uint64_t consoleId) override;
    void chooseRealtimeQuality (int index) override;
    void optionsVisibilityChanged() override;
    void onBreatheChosen (int index);
    void switchMixLinkOn();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorBusAudioProcessorEditor)
};
