#pragma once

#include "velmor/kit/widgets/drawn_area_slider.h"
#include "velmor/pre/editor/velmor_pre_editor.h"

#include <array>

/*  Draws the channel strip's controls from the rendered artwork: knob bodies
    with rotating pointers, the switch pictures of LOW CUT, the slopes and the
    circuits, the lit tracks and caps of MIX and LOW CUT FREQUENCY, the
    value housing behind the INPUT and OUTPUT read-outs. Header keys and GAIN
    MATCH use the interface kit's painters. The drawing is chosen by what the
    editor marked each control as (velmor::ControlFace), never by its name or
    caption. Every picture is loaded in the constructor, so drawing
    never decodes an image. */
class VelmorPreAudioProcessorEditor::VelmorLookAndFeel : public juce::LookAndFeel_V4, public velmor::DrawnAreaLook
{
public:
    VelmorLookAndFeel();

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** Knobs answer the mouse on their body and read-out, MIX and LOW CUT
        FREQUENCY on their track, the cap's reach and their read-out. */
    juce::Path getDrawnArea (juce::Slider&) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Every font this look asks for is an embedded face.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    static juce::Font makeInterfaceFont (float height);
    static juce::Font makeReadoutFont (float height, int styleFlags);

    // The two faders over drawn tracks, as their ControlFace index.
    static constexpr int lowCutFader = 0, mixFader = 1;

    /** The component property that marks a circuit key whose model failed. */
    static const juce::Identifier unavailableProperty;

    std::array<juce::Image, 4> knobPointerImages, knobFixedImages;
    std::array<juce::Image, 2> sliderCapImages, sliderTrackImages;
    juce::Image valueHousingImage;
    std::array<juce::Image, 2> lowCutSwitchImages;
    std::array<std::array<juce::Image, 2>, 3> slopeSwitchImages;
    std::array<juce::Image, velmor::numCircuits> circuitOffImages, circuitOnImages;
    juce::Image serviceFaceImage;

private:
    static float getSliderDesignScale (const juce::Slider&);
    static juce::Rectangle<float> getLinearTrackBounds (const juce::Slider&);
    static juce::Rectangle<float> getKnobBodyArea (const juce::Slider&, int knob, float width);
    juce::Rectangle<float> getCapArea (const juce::Slider&, float centreX) const;
    static bool drawImagePair (juce::Graphics&, juce::Rectangle<float> bounds, const std::array<juce::Image, 2>& pair, bool state);
    void drawCircuitButton (juce::Graphics&, juce::Button&, juce::Rectangle<float> bounds, bool state, bool highlighted) const;
};
