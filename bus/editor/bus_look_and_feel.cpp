/*
 * Paints the bus editor's knobs and buttons from artwork and the face tag each control carries.
 * Main knobs are placed by scaling fixed centres in design coordinates to the parent's width,
 * while option-page knobs centre in their own rotary area. getKnobBodyArea serves both painting
 * and getDrawnArea, so the drawn body and the mouse area agree. Both button overrides go through
 * paintBusButton, which draws nothing for a face it does not handle.
 */
#include "bus_look_and_feel.h"

#include "bus_artwork.h"
#include "velmor/kit/widgets/control_face.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/service_painters.h"

namespace busDesign = velmor::design::bus;
using velmor::PreBusColours;

// getSliderLayout reads this from each slider: without it the stock layout applies; with it the
// knob area is cut to this many pixels from the top.
const juce::Identifier VelmorBusAudioProcessorEditor::BusLookAndFeel::knobHeightProperty { "velmorKnobHeight" };

using velmor::ControlFace;
using velmor::getControlFace;
using velmor::getControlFaceIndex;

namespace
{
// The knobs of the options page sit where their bounds put them; the main
// knobs sit at fixed places of the surface picture.
bool isOptionPageKnob (const juce::Slider& slider)
{
    return getControlFace (slider) == ControlFace::optionKnob;
}

// IRON's read-out is gold, the others ivory.
bool isIronKnob (const juce::Slider& slider)
{
    return getControlFace (slider) == ControlFace::knob && getControlFaceIndex (slider) == 2;
}

size_t knobCentreIndex (const juce::Slider& slider)
{
    // Only a knob face with index 0 to 3 selects its own centre; every other slider maps to slot
    // 4.
    const int k = getControlFace (slider) == ControlFace::knob ? getControlFaceIndex (slider) : -1;
    return k >= 0 && k < 4 ? (size_t) k : 4; // OUTPUT, and any other slider
}
} // namespace

// A missing picture leaves an invalid image, which drawRotarySlider checks before drawing.
VelmorBusAudioProcessorEditor::BusLookAndFeel::BusLookAndFeel()
    : knobBodyImage (velmor::bus::loadBusArtwork ("mainKnobFixed")),
      knobPointerImage (velmor::bus::loadBusArtwork ("mainKnobPointer")),
      serviceFaceImage (velmor::bus::loadBusArtwork ("serviceSwitch"))
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (PreBusColours::navy));
    setColour (juce::PopupMenu::textColourId, juce::Colour (PreBusColours::ivory));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (PreBusColours::turquoise).withAlpha (0.18f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (PreBusColours::turquoise));
}

juce::Font VelmorBusAudioProcessorEditor::BusLookAndFeel::makeValueFont (float height)
{
    return velmor::makeKitFont (2, height, juce::Font::bold);
}

juce::Font VelmorBusAudioProcessorEditor::BusLookAndFeel::makeLabelFont (float height)
{
    return velmor::makeKitFont (0, height, juce::Font::bold);
}

juce::Typeface::Ptr VelmorBusAudioProcessorEditor::BusLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return velmor::resolveKitTypeface (font);
}

//==============================================================================
void VelmorBusAudioProcessorEditor::BusLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                      float sliderPos, float startAngle, float endAngle,
                                                                      juce::Slider& slider)
{
    // Without a body picture the knob is not drawn at all, not even its pointer.
    if (! knobBodyImage.isValid())
        return;

    const auto square = getKnobBodyArea (slider, { x, y, width, height });
    const float cx = square.getCentreX(), cy = square.getCentreY();
    g.drawImage (knobBodyImage, square, juce::RectanglePlacement::stretchToFit);

    if (! knobPointerImage.isValid())
        return;

    // Linear over the rotary range: sliderPos 0.5 lands midway between startAngle and endAngle.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    // Restores the transform when this scope ends, so later drawing into g is not rotated.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (angle, cx, cy));
    g.drawImage (knobPointerImage, square, juce::RectanglePlacement::stretchToFit);
}

juce::Rectangle<float> VelmorBusAudioProcessorEditor::BusLookAndFeel::getKnobBodyArea (const juce::Slider& slider,
                                                                                       juce::Rectangle<int> rotaryArea)
{
    float cx, cy;

    if (isOptionPageKnob (slider))
    {
        cx = (float) rotaryArea.getX() + (float) rotaryArea.getWidth() / 2.0f;
        cy = (float) rotaryArea.getY() + (float) rotaryArea.getHeight() / 2.0f;
    }
    else
    {
        const auto* parent = slider.getParentComponent();
        // Design-to-pixel scale taken from the parent's width, since the centres are positions on
        // the whole surface; without a parent the slider's own width is used.
        const float s = (float) (parent != nullptr ? parent->getWidth() : slider.getWidth()) / velmor::design::designWidth;
        const auto centre = busDesign::knobCentres[knobCentreIndex (slider)];
        // Subtracting the slider's position turns the parent-space centre into slider coordinates:
        // with s = 0.5, a design centre at x 300 becomes 150 minus the slider's x.
        cx = centre.x * s - (float) slider.getX();
        cy = centre.y * s - (float) slider.getY();
    }

    // A square sized from the rotary area's shorter side, centred on cx, cy, so a wide area never
    // stretches the knob.
    const float d = velmor::design::knobBodyFraction * (float) juce::jmin (rotaryArea.getWidth(), rotaryArea.getHeight());
    return { cx - d / 2.0f, cy - d / 2.0f, d, d };
}

juce::Path VelmorBusAudioProcessorEditor::BusLookAndFeel::getDrawnArea (juce::Slider& slider)
{
    juce::Path area;
    if (! slider.isRotary())
        return area;

    // Uses the same rotary bounds as painting, so the clickable body matches the drawn one; each
    // visible label child, the value box, adds its rectangle.
    area.addEllipse (getKnobBodyArea (slider, getSliderLayout (slider).sliderBounds));
    for (auto* child : slider.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr && child->isVisible())
            area.addRectangle (child->getBounds().toFloat());
    return area;
}

juce::Label* VelmorBusAudioProcessorEditor::BusLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the box, which is then restyled; the transparent fill and outline let
    // the surface show behind the number.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeValueFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId,
                      juce::Colour (isIronKnob (slider) ? PreBusColours::gold : PreBusColours::ivory));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    return label;
}

juce::Slider::SliderLayout VelmorBusAudioProcessorEditor::BusLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto& property = slider.getProperties()[knobHeightProperty];
    if (property.isVoid())
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    const int knobHeight = (int) property;
    const auto* parent = slider.getParentComponent();
    // Scale is the parent's width over 1408, or 1 without a parent: a parent 704 wide gives s =
    // 0.5 and a 58 by 15 value box.
    const float s = (float) (parent != nullptr ? parent->getWidth() : 1408) / 1408.0f;
    const int boxW = juce::roundToInt (116.0f * s), boxH = juce::roundToInt (30.0f * s);

    juce::Slider::SliderLayout layout;
    // The knob spans the full width and the top knobHeight pixels; the value box is centred
    // horizontally on the slider's bottom edge, independent of knobHeight.
    layout.sliderBounds = { 0, 0, slider.getWidth(), knobHeight };
    layout.textBoxBounds = { (slider.getWidth() - boxW) / 2, slider.getHeight() - boxH, boxW, boxH };
    return layout;
}

//==============================================================================
void VelmorBusAudioProcessorEditor::BusLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                          const juce::Colour&, bool highlighted, bool down)
{
    // The colour argument is ignored: every button is drawn from its face tag.
    paintBusButton (g, button, button.getToggleState(), highlighted, down);
}

void VelmorBusAudioProcessorEditor::BusLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                      bool highlighted, bool down)
{
    paintBusButton (g, button, button.getToggleState(), highlighted, down);
}

void VelmorBusAudioProcessorEditor::BusLookAndFeel::paintBusButton (juce::Graphics& g, juce::Button& button, bool toggleState,
                                                                    bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto face = getControlFace (button);
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    // Service keys show a lamp lit while toggled on or held down, offset in proportion to the
    // button's size, under their engraved caption.
    if (face == ControlFace::serviceKey)
    {
        velmor::drawServiceLamp (g, bounds, toggleState || down, highlighted, { 0.0163f * w, 0.0035f * h });
        velmor::drawEngravedText (g, bounds, button.getButtonText());
        return;
    }

    if (face == ControlFace::choiceKey)
    {
        // An unselected choice key draws nothing, leaving the surface picture visible.
        if (! toggleState)
            return;

        g.setColour (juce::Colour (PreBusColours::turquoise).withAlpha ((juce::uint8) 0xe0));
        // A bar 32 % of the width centred at the top, at least 3 pixels tall, and an outline inset
        // 6 pixels whose size is clamped at zero for buttons under 12 pixels.
        g.fillRoundedRectangle (0.5f * w - 0.16f * w, 2.0f, 0.32f * w, juce::jmax (0.055f * h, 3.0f), 2.0f);
        g.drawRoundedRectangle (6.0f, 6.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f), 5.0f, 1.6f);
        return;
    }

    if (face == ControlFace::gainMatchKey)
    {
        velmor::drawLevelMatchButton (g, button, serviceFaceImage, highlighted, down);
        return;
    }

    if (face == ControlFace::meterViewKey)
    {
        // A small mark at the left, vertically centred, drawn whatever the toggle state.
        g.setColour (juce::Colour (PreBusColours::turquoise).withAlpha ((juce::uint8) juce::roundToInt (0.9f * 255.0f)));
        g.fillRoundedRectangle (0.105f * w, 0.5f * h - 0.085f * h, 0.055f * w, 0.17f * h, 1.5f);
    }
}
