#pragma once

#include "velmor/bus/editor/velmor_bus_editor.h"
#include "velmor/kit/widgets/drawn_area_slider.h"

/*  Draws the mix bus's knobs and buttons over its photographed surface: the
    knob body with its rotating pointer at the knob's fixed place on the
    surface, the value boxes, and for buttons only lamps, lit bars and
    outlines, chosen by what the editor marked each control as
    (velmor::ControlFace), never by its name or caption. Button texts are
    drawn only as the header keys' engraved captions.
    Both knob pictures are decoded once per process (image cache). */
class VelmorBusAudioProcessorEditor::BusLookAndFeel : public juce::LookAndFeel_V4, public velmor::DrawnAreaLook
{
public:
    BusLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** A knob answers the mouse on its body and its value box only. */
    juce::Path getDrawnArea (juce::Slider&) override;

    /** Where a knob's body is drawn inside its rotary area, in the slider's
        own coordinates. */
    static juce::Rectangle<float> getKnobBodyArea (const juce::Slider&, juce::Rectangle<int> rotaryArea);

    // Every font this look asks for is an embedded face.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Numbers (value boxes, scoreboard values, version) and labels. */
    static juce::Font makeValueFont (float height);
    static juce::Font makeLabelFont (float height);

    /** The common painter of both button overrides. */
    void paintBusButton (juce::Graphics&, juce::Button&, bool toggleState, bool highlighted, bool down);

    /** The component property holding a main knob's layout height. */
    static const juce::Identifier knobHeightProperty;

    juce::Image knobBodyImage, knobPointerImage, serviceFaceImage;
};
