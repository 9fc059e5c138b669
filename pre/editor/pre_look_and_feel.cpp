/*
 * Draws the channel strip's controls from the build-time artwork: knobs as a fixed body under a
 * rotated pointer, faders as a clipped track fill under a cap, keys as off and on image pairs, and
 * service keys and the preset menu as lamps with engraved text. Each control is told apart by its
 * control face and face index rather than by its class, so one look-and-feel serves every control.
 * Places come from design coordinates scaled by the parent's width over the design width and then
 * shifted by the control's own position, so the artwork keeps its place at any window size. The
 * constructor loads every image once; a missing image makes the draw step that needs it skip or
 * use a fallback size.
 */
#include "pre_look_and_feel.h"

#include "velmor/kit/widgets/control_face.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/service_painters.h"
#include "pre_artwork.h"
#include "pre_palette.h"

namespace d = velmor::design;
using velmor::pre::loadPreArtwork;
using velmor::pre::PrePalette;

// The button property drawCircuitButton reads to dim a circuit; a button without it counts as
// available.
const juce::Identifier VelmorPreAudioProcessorEditor::VelmorLookAndFeel::unavailableProperty { "velmorCircuitUnavailable" };

using velmor::ControlFace;
using velmor::getControlFace;
using velmor::getControlFaceIndex;

namespace
{
// Which knob a slider is; -1 for any other slider.
int knobIndexOf (const juce::Component& slider)
{
    // The face index is passed through unchecked; drawRotarySlider bounds it against the four knob
    // images itself.
    return getControlFace (slider) == ControlFace::knob ? getControlFaceIndex (slider) : -1;
}

bool isFader (const juce::Component& slider)
{
    return getControlFace (slider) == ControlFace::fader;
}

bool isMixFader (const juce::Component& slider)
{
    // Any fader whose face index is not mixFader is drawn with the low-cut fader's track, cap and
    // images.
    return isFader (slider) && getControlFaceIndex (slider) == VelmorPreAudioProcessorEditor::VelmorLookAndFeel::mixFader;
}

bool isServiceKey (const juce::Component& control)
{
    return getControlFace (control) == ControlFace::serviceKey;
}

bool isServiceMenu (const juce::Component& control)
{
    return getControlFace (control) == ControlFace::serviceMenu;
}

juce::Point<float> lampOffsetFor (juce::Rectangle<float> face)
{
    // The lamp's offset grows with the face: a 100 by 40 face gives an offset of 1.63 by 0.14.
    return { 0.0163f * face.getWidth(), 0.0035f * face.getHeight() };
}
} // namespace

VelmorPreAudioProcessorEditor::VelmorLookAndFeel::VelmorLookAndFeel()
{
    // The order of these names is the knob index used for knobCentres and the image arrays; each
    // loads two pictures, such as "knobInputPointer" and "knobInputFixed".
    static const char* knobNames[] = { "knobInput", "knobOutput", "knobHeadroom", "knobTexture" };
    for (size_t k = 0; k < 4; ++k)
    {
        knobPointerImages[k] = loadPreArtwork (juce::String (knobNames[k]) + "Pointer");
        knobFixedImages[k] = loadPreArtwork (juce::String (knobNames[k]) + "Fixed");
    }

    sliderCapImages = { loadPreArtwork ("sliderCapLowCut"), loadPreArtwork ("sliderCapMix") };
    sliderTrackImages = { loadPreArtwork ("trackLowCut"), loadPreArtwork ("trackMix") };

    // Only the 289 by 79 region starting at 18, 31 of the picture is kept, copied into an image of
    // its own.
    if (const auto housing = loadPreArtwork ("valueHousing"); housing.isValid())
        valueHousingImage = housing.getClippedImage ({ 18, 31, 289, 79 }).createCopy();

    // Index 0 of each pair is the off picture and index 1 the on picture, as drawImagePair
    // expects.
    lowCutSwitchImages = { loadPreArtwork ("lowCutOff"), loadPreArtwork ("lowCutOn") };

    static const char* slopeNames[] = { "slope6", "slope12", "slopeBes" };
    for (size_t k = 0; k < 3; ++k)
        slopeSwitchImages[k] = { loadPreArtwork (juce::String (slopeNames[k]) + "Off"),
                                 loadPreArtwork (juce::String (slopeNames[k]) + "On") };

    // Circuit pictures are named by their slot number, so slot 3 loads "circuit3Off" and
    // "circuit3On".
    for (size_t c = 0; c < velmor::numCircuits; ++c)
    {
        circuitOffImages[c] = loadPreArtwork ("circuit" + juce::String ((int) c) + "Off");
        circuitOnImages[c] = loadPreArtwork ("circuit" + juce::String ((int) c) + "On");
    }

    serviceFaceImage = loadPreArtwork ("serviceSwitch");

    const auto& p = PrePalette::get();
    setColour (juce::Slider::textBoxTextColourId, p.ivory);
    setColour (juce::Slider::textBoxBackgroundColourId, p.ink.brighter (0.035f));
    setColour (juce::Slider::textBoxOutlineColourId, p.steel.withAlpha (0.44f));
    setColour (juce::ComboBox::backgroundColourId, p.ink.brighter (0.045f));
    setColour (juce::ComboBox::textColourId, p.ink);
    setColour (juce::ComboBox::outlineColourId, p.steel.withAlpha (0.64f));
    setColour (juce::ComboBox::arrowColourId, p.turquoise);
    setColour (juce::PopupMenu::backgroundColourId, p.ink.brighter (0.05f));
    setColour (juce::PopupMenu::textColourId, p.ivory);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.turquoise.withAlpha (0.18f));
    setColour (juce::PopupMenu::highlightedTextColourId, p.turquoise);
}

// Interface text is always bold; readouts take the style the caller passes.
juce::Font VelmorPreAudioProcessorEditor::VelmorLookAndFeel::makeInterfaceFont (float height)
{
    return velmor::makeKitFont (0, height, juce::Font::bold);
}

juce::Font VelmorPreAudioProcessorEditor::VelmorLookAndFeel::makeReadoutFont (float height, int styleFlags)
{
    return velmor::makeKitFont (2, height, styleFlags);
}

// Every typeface this look-and-feel is asked for goes through the kit's resolver.
juce::Typeface::Ptr VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return velmor::resolveKitTypeface (font);
}

//==============================================================================
float VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getSliderDesignScale (const juce::Slider& slider)
{
    // With a parent the scale is its width over the design width, so a parent twice the design
    // width gives 2; without one the slider's own width is measured against 345 for the mix fader
    // or 185 for any other.
    if (auto* parent = slider.getParentComponent())
        return (float) parent->getWidth() / d::designWidth;
    return (float) slider.getWidth() / (isMixFader (slider) ? 345.0f : 185.0f);
}

juce::Rectangle<float> VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getLinearTrackBounds (const juce::Slider& slider)
{
    const float s = getSliderDesignScale (slider);
    const bool mix = isMixFader (slider);
    const float x0 = mix ? d::pre::mixTrackX0 : d::pre::lowCutTrackX0;
    const float x1 = mix ? d::pre::mixTrackX1 : d::pre::lowCutTrackX1;
    // Design coordinates are scaled, then the slider's position is subtracted to make them
    // slider-local: a track start of 100 at scale 2 in a slider at x 150 becomes 50.
    return { x0 * s - (float) slider.getX(), d::pre::trackY * s - (float) slider.getY(), (x1 - x0) * s, d::pre::trackHeight * s };
}

bool VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawImagePair (juce::Graphics& g, juce::Rectangle<float> bounds,
                                                                       const std::array<juce::Image, 2>& pair, bool state)
{
    const auto& image = pair[state ? 1 : 0];
    // Nothing is drawn and false is returned when the chosen picture is missing.
    if (! image.isValid())
        return false;
    g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
    return true;
}

//==============================================================================
void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int,
                                                                          float proportion, float startAngle, float endAngle,
                                                                          juce::Slider& slider)
{
    const int k = knobIndexOf (slider);
    // A slider that is no knob, an index beyond the knob images, or a missing body picture draws
    // nothing, so a pointer is never drawn without its body.
    if (k < 0 || k >= (int) knobFixedImages.size() || ! knobFixedImages[(size_t) k].isValid())
        return;

    const auto square = getKnobBodyArea (slider, k, (float) width);

    g.drawImage (knobFixedImages[(size_t) k], square, juce::RectanglePlacement::stretchToFit);

    if (const auto& pointer = knobPointerImages[(size_t) k]; pointer.isValid())
    {
        // The pointer angle moves linearly from startAngle to endAngle; a proportion of 0.5 points
        // midway.
        const float angle = startAngle + proportion * (endAngle - startAngle);
        // The saved state keeps the rotation from reaching anything drawn after the knob.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (angle, square.getCentreX(), square.getCentreY()));
        g.drawImage (pointer, square, juce::RectanglePlacement::stretchToFit);
    }
}

juce::Rectangle<float> VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getKnobBodyArea (const juce::Slider& slider, int k,
                                                                                         float width)
{
    // The knob sits at its fixed place on the artwork whatever the bounds.
    const float size = d::knobBodyFraction * width;
    // Without a parent the centres are used as design coordinates unscaled; the body's size
    // follows the given width, not this scale.
    const float s = slider.getParentComponent() != nullptr ? (float) slider.getParentWidth() / d::designWidth : 1.0f;
    const auto centre = d::pre::knobCentres[(size_t) k];
    return { s * centre.x - (float) slider.getX() - size / 2.0f, s * centre.y - (float) slider.getY() - size / 2.0f, size, size };
}

juce::Rectangle<float> VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getCapArea (const juce::Slider& slider, float centreX) const
{
    const auto& cap = sliderCapImages[isMixFader (slider) ? 1 : 0];
    const float cw = d::pre::capWidth * getSliderDesignScale (slider);
    // The cap's height keeps the picture's aspect ratio: a width of 20 on a 40 by 60 picture gives
    // 30, and a missing picture gives a square.
    const float ch = cap.isValid() ? cw * (float) cap.getHeight() / (float) cap.getWidth() : cw;
    return { centreX - cw / 2.0f, getLinearTrackBounds (slider).getCentreY() - ch / 2.0f, cw, ch };
}

juce::Path VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getDrawnArea (juce::Slider& slider)
{
    juce::Path area;

    if (isFader (slider))
    {
        // The track and as far as the cap reaches at either end.
        const auto track = getLinearTrackBounds (slider);
        // The union of the caps at both ends of the track covers the cap's overhang at the lowest
        // and highest values.
        area.addRectangle (getCapArea (slider, track.getX()).getUnion (getCapArea (slider, track.getRight())));
    }
    else if (const int k = knobIndexOf (slider); k >= 0)
    {
        // A knob's area is its body ellipse, sized from the width of the slider bounds the layout
        // gives it.
        area.addEllipse (getKnobBodyArea (slider, k, (float) getSliderLayout (slider).sliderBounds.getWidth()));
    }
    else
    {
        // Any other slider gets an empty area and its labels are not added.
        return area;
    }

    // Visible label children, the value readouts, are added to the area as rectangles.
    for (auto* child : slider.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr && child->isVisible())
            area.addRectangle (child->getBounds().toFloat());
    return area;
}

juce::Slider::SliderLayout VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int W = slider.getWidth(), H = slider.getHeight();
    juce::Slider::SliderLayout layout;

    if (isFader (slider))
    {
        const float s = getSliderDesignScale (slider);
        layout.sliderBounds = getLinearTrackBounds (slider).toNearestInt();
        // The fader's text box is 96 to 132 pixels wide from the height: a height of 72 gives 115,
        // centred across the slider.
        const int b = juce::jlimit (96, 132, juce::roundToInt ((float) H * 96.0f / 60.0f));
        layout.textBoxBounds = { (W - b) / 2, juce::roundToInt (d::pre::sliderTextBoxY * s) - slider.getY(), b,
                                 juce::roundToInt (d::pre::sliderTextBoxHeight * s) };
        return layout;
    }

    const int k = knobIndexOf (slider);
    if (k < 0)
        return juce::LookAndFeel_V4::getSliderLayout (slider);

    // The knob readout is at least 22 pixels or 11.7 percent of the height tall, and 56 percent of
    // the width wide but never wider than the slider.
    const int hb = juce::jmax (juce::roundToInt (0.117f * (float) H), 22);
    const int wb = juce::jmin (juce::roundToInt (0.5644172f * (float) W), W);
    int textY = H - hb;
    const bool small = k == d::pre::input || k == d::pre::output;
    // Input and output readouts sit just under the square body: at width 200 and height 300 the
    // box moves up from 265 to 202.
    if (small)
        textY = juce::jmin (textY, W + juce::jmax (juce::roundToInt (0.012f * (float) W), 2));

    layout.textBoxBounds = { (W - wb) / 2, textY, wb, hb };
    // The body is always a W by W square, at the top for input and output and 11.3 percent of the
    // height down for the others.
    layout.sliderBounds = { 0, small ? 0 : juce::roundToInt (0.113f * (float) H), W, W };
    return layout;
}

void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal faders are drawn from artwork; every other style uses the stock drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool mix = isMixFader (slider);
    const auto track = getLinearTrackBounds (slider);
    // The fill end comes from the slider's value proportion rather than from sliderPos, so the
    // fill and cap follow the value along the design track.
    const float proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const float fillEnd = track.getX() + track.getWidth() * proportion;

    const auto& trackImage = sliderTrackImages[mix ? 1 : 0];
    // At the lowest value the fill is empty and the track picture is skipped.
    if (trackImage.isValid() && fillEnd > track.getX())
    {
        const float bh = (float) trackImage.getHeight() * track.getWidth() / (float) trackImage.getWidth();
        const float top = track.getCentreY() - bh / 2.0f;
        juce::Graphics::ScopedSaveState state (g);
        // The full-length track picture is clipped at the fill end, so only the part from the
        // start up to the value shows.
        g.reduceClipRegion (juce::roundToInt (track.getX()), juce::roundToInt (top), juce::roundToInt (fillEnd - track.getX()),
                            juce::roundToInt (bh));
        g.drawImage (trackImage, { track.getX(), top, track.getWidth(), bh }, juce::RectanglePlacement::stretchToFit);
    }

    if (const auto& cap = sliderCapImages[mix ? 1 : 0]; cap.isValid())
        g.drawImage (cap, getCapArea (slider, fillEnd), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                          bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    // The control face picks the drawing; a button without one of these faces gets the stock
    // toggle.
    switch (getControlFace (button))
    {
        case ControlFace::serviceKey:
            // The service lamp is lit while the key is on or held down.
            velmor::drawServiceLamp (g, bounds, on || down, highlighted, lampOffsetFor (bounds));
            velmor::drawEngravedText (g, bounds, button.getButtonText());
            break;
        case ControlFace::lowCutKey:
            drawImagePair (g, bounds, lowCutSwitchImages, on);
            break;
        case ControlFace::gainMatchKey:
            velmor::drawLevelMatchButton (g, button, serviceFaceImage, highlighted, down);
            break;
        case ControlFace::slopeKey:
            // The slope index is clamped to the three picture pairs, so a bad index shows the
            // nearest slope.
            drawImagePair (g, bounds, slopeSwitchImages[(size_t) juce::jlimit (0, 2, getControlFaceIndex (button))], on);
            break;
        case ControlFace::circuitKey:
            drawCircuitButton (g, button, bounds, on, highlighted);
            break;
        default:
            juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
            break;
    }
}

void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawCircuitButton (juce::Graphics& g, juce::Button& button,
                                                                           juce::Rectangle<float> bounds, bool state,
                                                                           bool highlighted) const
{
    const int c = getControlFaceIndex (button);
    // An index outside the circuit pictures draws nothing, not even the hover outline.
    if (c < 0 || c >= (int) circuitOffImages.size())
        return;

    // A circuit without a working model is shown dimmed and never lit, so it
    // cannot pass for a working one.
    const bool unavailable = (bool) button.getProperties().getWithDefault (unavailableProperty, false);
    const auto& image = (state && ! unavailable) ? circuitOnImages[(size_t) c] : circuitOffImages[(size_t) c];
    if (image.isValid())
    {
        g.setOpacity (unavailable ? 0.3f : 1.0f);
        g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
        // Opacity is put back to full so the hover outline and later drawing are not dimmed.
        g.setOpacity (1.0f);
    }

    if (highlighted)
    {
        // Hovering adds a turquoise outline, also on an unavailable circuit.
        g.setColour (PrePalette::get().turquoise.withAlpha (0.34f));
        g.drawRoundedRectangle (bounds.reduced (1.2f), 5.0f, 1.2f);
    }
}

void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                              const juce::Colour& backgroundColour,
                                                                              bool highlighted, bool down)
{
    // Service keys draw their lamp and text here; drawButtonText then skips them so the text is
    // not drawn twice.
    if (isServiceKey (button))
    {
        const auto bounds = button.getLocalBounds().toFloat();
        velmor::drawServiceLamp (g, bounds, button.getToggleState() || down, highlighted, lampOffsetFor (bounds));
        velmor::drawEngravedText (g, bounds, button.getButtonText());
        return;
    }
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, highlighted, down);
}

juce::Font VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 52 percent of the button height within 15.5 to 19: a height of 30 gives 15.6.
    return makeInterfaceFont (juce::jlimit (15.5f, 19.0f, 0.52f * (float) buttonHeight));
}

void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                        bool highlighted, bool down)
{
    if (isServiceKey (button))
        return;
    juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

//==============================================================================
void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawComboBox (juce::Graphics& g, int w, int h, bool down, int, int, int,
                                                                      int, juce::ComboBox& box)
{
    const float fw = (float) w, fh = (float) h;

    // The service-menu box is drawn as a lamp lit only while pressed and labelled PRESET;
    // drawLabel hides its own text.
    if (isServiceMenu (box))
    {
        const juce::Rectangle<float> bounds (0.0f, 0.0f, fw, fh);
        velmor::drawServiceLamp (g, bounds, down, down, lampOffsetFor (bounds));
        velmor::drawEngravedText (g, bounds, "PRESET");
        return;
    }

    const auto& p = PrePalette::get();
    // Boxes taller than 24 pixels get the larger radii, margins and arrow; the h < 25 tests below
    // use the same split for whole pixels.
    const bool big = h > 24;
    const juce::Rectangle<float> outer (1.0f, 1.0f, fw - 2.0f, fh - 2.0f);
    juce::Path outline;
    outline.addRoundedRectangle (outer, big ? 3.4f : 2.8f);

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xc7), h < 25 ? 3 : 5, { 0, h < 25 ? 2 : 4 })
        .drawForPath (g, outline);

    // A diagonal metal gradient fills the bezel, then a dark stroke edges it.
    juce::ColourGradient metal (p.steel.darker (0.72f), 1.0f, 1.0f, juce::Colours::black, fw - 1.0f, fh - 1.0f, false);
    metal.addColour (0.34, juce::Colour (0xff8f918c));
    metal.addColour (0.72, juce::Colour (0xff202325));
    g.setGradientFill (metal);
    g.fillPath (outline);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xdb));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    const float m = big ? 3.0f : 1.8f;
    // The black well is inset by the margin and clamped at zero size, so a tiny box draws no
    // negative rectangle.
    const juce::Rectangle<float> well (m + 1.0f, m + 1.0f, juce::jmax (0.0f, fw - 2.0f - 2.0f * m),
                                       juce::jmax (0.0f, fh - 2.0f - 2.0f * m));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle (well, h < 25 ? 1.8f : 2.4f);

    const auto face = big ? well.reduced (1.8f, 1.8f) : well.reduced (1.0f, 0.9f);
    // The ivory face starts less bright while the box is pressed, so it looks pushed in.
    juce::ColourGradient faceFill (p.ivory.brighter (down ? 0.01f : 0.15f), 0.0f, face.getY(), p.ivory.darker (0.38f), 0.0f,
                                   face.getBottom(), false);
    faceFill.addColour (0.37, p.ivory.brighter (0.03f));
    faceFill.addColour (0.8, p.ivory.darker (0.22f));
    g.setGradientFill (faceFill);
    g.fillRoundedRectangle (face, big ? 1.7f : 1.2f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x70));
    g.drawLine (face.getX() + 2.0f, face.getY() + 0.8f, face.getRight() - 2.0f, face.getY() + 0.8f, 0.8f);
    g.setColour (p.steel.darker (0.62f));
    g.drawRoundedRectangle (face, big ? 1.7f : 1.2f, 0.8f);

    const float a = big ? 3.5f : 2.8f;
    // The turquoise chevron sits 9 or 8 pixels in from the face's right edge, inside the strip
    // positionComboBoxText leaves free.
    const float cx = face.getRight() - (big ? 9.0f : 8.0f), cy = face.getCentreY();
    juce::Path arrow;
    arrow.startNewSubPath (cx - a, cy - 0.45f * a);
    arrow.lineTo (cx, cy + 0.55f * a);
    arrow.lineTo (cx + a, cy - 0.45f * a);
    g.setColour (p.turquoise);
    g.strokePath (arrow, juce::PathStrokeType (big ? 1.5f : 1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font VelmorPreAudioProcessorEditor::VelmorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 55 percent of the box height within 15.5 to 18: a height of 30 gives 16.5.
    return makeInterfaceFont (juce::jlimit (15.5f, 18.0f, 0.55f * (float) box.getHeight()));
}

void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label keeps 18 pixels clear at the right for the arrow.
    label.setBounds (4, 1, box.getWidth() - 18, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}

//==============================================================================
void VelmorPreAudioProcessorEditor::VelmorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* parent = label.getParentComponent();

    if (auto* box = dynamic_cast<juce::ComboBox*> (parent))
    {
        if (isServiceMenu (*box))
            return;
        g.setColour (PrePalette::get().ink);
        g.setFont (getComboBoxFont (*box));
        // Box text is drawn in ink on one line and may shrink to 78 percent width before it is
        // cut.
        g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1, 0.78f);
        return;
    }

    if (auto* slider = dynamic_cast<juce::Slider*> (parent))
    {
        const bool linear = isFader (*slider);
        const int k = knobIndexOf (*slider);
        // For a fader the knob index is -1, so it never counts as small.
        const bool small = k == d::pre::input || k == d::pre::output;
        const float w = (float) label.getWidth(), h = (float) label.getHeight();

        // The housing picture stays behind the input and output readouts even while the text is
        // edited.
        if (small && valueHousingImage.isValid())
            g.drawImage (valueHousingImage, { 0.5f, 0.5f, w - 1.0f, h - 1.0f }, juce::RectanglePlacement::stretchToFit);

        // While edited, the text is left to the label's editor.
        if (! label.isBeingEdited())
        {
            // 16 design units at any size.
            const float height = linear ? 16.0f * getSliderDesignScale (*slider)
                                        : (float) slider->getHeight() * 16.0f / (small ? 212.0f : 244.0f);
            g.setColour (PrePalette::get().ivory);
            g.setFont (makeReadoutFont (height, juce::Font::plain));

            juce::Rectangle<int> area;
            if (linear)
                area = { 1, 1, label.getWidth() - 2, label.getHeight() - 2 };
            else
            {
                // Knob readouts are inset from the label's edges: a 140 by 35 label gets 10 and 7
                // pixels.
                const int dx = juce::jmax (3, label.getWidth() / 14), dy = juce::jmax (2, label.getHeight() / 5);
                area = { dx, dy, juce::jmax (0, label.getWidth() - 2 * dx), juce::jmax (0, label.getHeight() - 2 * dy) };
            }
            g.drawFittedText (label.getText(), area, juce::Justification::centred, 1, 0.9f);
        }
        return;
    }

    // Labels in no combo box or slider use the stock drawing.
    juce::LookAndFeel_V4::drawLabel (g, label);
}
