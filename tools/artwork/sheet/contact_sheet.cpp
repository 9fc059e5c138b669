// Renders a contact sheet of the interface kit and all editor artwork into one
// PNG, headless: both editors' pages composed from the embedded pictures the
// way the editors draw them, the header at the three widths, every key in all
// its states, the signature, dot-matrix text, the five metal colour sets and
// every embedded picture with its name and size.
// Usage: velmor_contact_sheet <output.png>

#include "velmor/kit/widgets/breathing_signature.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/design/matrix_glyphs.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/kit/widgets/service_button.h"
#include "velmor/kit/widgets/service_painters.h"

#include "VelmorBusArtwork.h"
#include "VelmorPreArtwork.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using namespace velmor;
namespace d = velmor::design;

const juce::Colour ivory (PreBusColours::ivory), turquoise (PreBusColours::turquoise), gold (PreBusColours::gold);

juce::Image load (bool bus, const juce::String& name)
{
    int size = 0;
    const auto resource = name + "_png";
    const char* data = bus ? VelmorBusArtwork::getNamedResource (resource.toRawUTF8(), size)
                           : VelmorPreArtwork::getNamedResource (resource.toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

const char* sizeName (int k) { return k == 0 ? "compact" : (k == 1 ? "large" : "studio"); }

juce::Font sans (float h, bool bold = true) { return makeKitFont (0, h, bold ? juce::Font::bold : juce::Font::plain); }
juce::Font mono (float h, bool bold = false) { return makeKitFont (2, h, bold ? juce::Font::bold : juce::Font::plain); }

void drawKey (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::Image& face, const juce::String& caption, bool lit,
              bool highlighted)
{
    const auto f = PreBusServiceButton::getFaceArea (bounds.getWidth(), bounds.getHeight()) + bounds.getPosition();
    if (face.isValid())
        g.drawImage (face, f, juce::RectanglePlacement::stretchToFit);
    drawServiceLamp (g, f, lit, highlighted, { 0.0163f * f.getWidth(), 0.0035f * f.getHeight() });
    drawEngravedText (g, f, caption);
}

void drawStretchedKey (juce::Graphics& g, juce::Rectangle<float> b, const juce::Image& face, const juce::String& caption, bool lit)
{
    if (face.isValid())
        g.drawImage (face, b, juce::RectanglePlacement::stretchToFit);
    drawServiceLamp (g, b, lit, false, { 0.0163f * b.getWidth(), 0.0035f * b.getHeight() });
    drawEngravedText (g, b, caption);
}

/** Dot-matrix text in a display area (the channel strip's descriptor rule). */
void drawDescriptor (juce::Graphics& g, d::Rect r, const juce::String& text)
{
    const float x0 = r.x + 22, y0 = r.y + 15, w0 = r.w - 44, h0 = r.h - 34;
    const float pitch = juce::jmin (w0 / 107.0f, h0 / 7.0f), dot = juce::jmax (pitch * 0.58f, 1.15f);
    const float top = y0 + h0 / 2 - (6 * pitch + dot) / 2;
    g.setColour (turquoise.withAlpha ((juce::uint8) 0x0b));
    const int columns = juce::roundToInt (w0 / pitch);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < columns; ++j)
            g.fillEllipse (x0 + (float) j * pitch, top + (float) i * pitch, dot, dot);

    const int n = text.length();
    float left = x0 + w0 / 2 - (float) juce::jmax (6 * n - 1, 1) * pitch / 2;
    for (auto ch : text)
    {
        const auto glyph = getMatrixGlyphForCode (ch);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph.isLit (row, col))
                {
                    const float cx = left + (float) col * pitch, cy = top + (float) row * pitch;
                    g.setColour (turquoise.withAlpha (0.13f));
                    g.fillEllipse (cx - 0.2f * pitch, cy - 0.2f * pitch, dot + 0.4f * pitch, dot + 0.4f * pitch);
                    g.setColour (turquoise.brighter (0.28f).withAlpha (0.94f));
                    g.fillEllipse (cx, cy, dot, dot);
                }
        left += 6 * pitch;
    }
}

/** Dot-matrix label (the mix bus's console display rule). */
void drawMatrixLabel (juce::Graphics& g, juce::Rectangle<float> area, juce::String text, bool right, juce::Colour c)
{
    text = text.toUpperCase();
    const int n = juce::jmax (1, text.length());
    const float w = area.getWidth(), h = area.getHeight();
    const float p = juce::jmin (w / (6.0f * (float) n - 1.0f), 1.6f * w / 360.0f), dd = 0.65f * p;
    const float x0 = area.getX() + (right ? w - (6.0f * (float) n - 1.0f) * p : 0.0f), y0 = area.getY() + (h - 7 * p) / 2;
    g.setColour (c.withAlpha ((juce::uint8) 0x0e));
    for (float x = 0; x < w; x += p)
        for (int r = 0; r < 7; ++r)
            g.fillEllipse (area.getX() + x, y0 + (float) r * p, dd, dd);
    for (int i = 0; i < text.length(); ++i)
    {
        const auto glyph = getMatrixGlyphForCode (text[i]);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (glyph.isLit (r, col))
                {
                    const float x = x0 + (float) (6 * i + col) * p, y = y0 + (float) r * p;
                    g.setColour (c.withAlpha ((juce::uint8) 0x21));
                    g.fillEllipse (x - 0.2f * p, y - 0.2f * p, dd + 0.4f * p, dd + 0.4f * p);
                    g.setColour (c.brighter (0.28f).withAlpha ((juce::uint8) 0xf0));
                    g.fillEllipse (x, y, dd, dd);
                }
    }
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> square, const juce::Image& body, const juce::Image& pointer, float proportion)
{
    g.drawImage (body, square, juce::RectanglePlacement::stretchToFit);
    const float angle = d::knobStartAngle + proportion * (d::knobEndAngle - d::knobStartAngle);
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (angle, square.getCentreX(), square.getCentreY()));
    g.drawImage (pointer, square, juce::RectanglePlacement::stretchToFit);
}

struct Pictures
{
    juce::Image preSurface[3], preDetails[3], preHeader[3], preLeds[4], preFace, preSignature;
    juce::Image knobFixed[4], knobPointer[4], caps[2], tracks[2], housing, lowCut[2], slopes[3][2], circuitsOff[8], circuitsOn[8];
    juce::Image busSurface[3], busHeader[3], busBay, busLeds[4], busFace, busSignature, busKnob, busPointer;

    Pictures()
    {
        for (int k = 0; k < 3; ++k)
        {
            preSurface[k] = load (false, juce::String ("surface") + sizeName (k));
            preDetails[k] = load (false, juce::String ("details") + sizeName (k));
            preHeader[k] = load (false, juce::String ("header") + sizeName (k));
            busSurface[k] = load (true, juce::String ("surface") + sizeName (k));
            busHeader[k] = load (true, juce::String ("optionsHeader") + sizeName (k));
        }
        const char* leds[] = { "meterledoff", "meterledgreen", "meterledamber", "meterledred" };
        for (int i = 0; i < 4; ++i)
        {
            preLeds[i] = load (false, leds[i]);
            busLeds[i] = load (true, leds[i]);
        }
        preFace = load (false, "serviceSwitch");
        preSignature = load (false, "signature");
        const char* knobs[] = { "knobInput", "knobOutput", "knobHeadroom", "knobTexture" };
        for (int i = 0; i < 4; ++i)
        {
            knobFixed[i] = load (false, juce::String (knobs[i]) + "Fixed");
            knobPointer[i] = load (false, juce::String (knobs[i]) + "Pointer");
        }
        caps[0] = load (false, "sliderCapLowCut");
        caps[1] = load (false, "sliderCapMix");
        tracks[0] = load (false, "trackLowCut");
        tracks[1] = load (false, "trackMix");
        housing = load (false, "valueHousing").getClippedImage ({ 18, 31, 289, 79 });
        lowCut[0] = load (false, "lowCutOff");
        lowCut[1] = load (false, "lowCutOn");
        const char* slopeNames[] = { "slope6", "slope12", "slopeBes" };
        for (int k = 0; k < 3; ++k)
        {
            slopes[k][0] = load (false, juce::String (slopeNames[k]) + "Off");
            slopes[k][1] = load (false, juce::String (slopeNames[k]) + "On");
        }
        for (int c = 0; c < 8; ++c)
        {
            circuitsOff[c] = load (false, "circuit" + juce::String (c) + "Off");
            circuitsOn[c] = load (false, "circuit" + juce::String (c) + "On");
        }
        busBay = load (true, "optionsBaylarge");
        busFace = load (true, "serviceSwitch");
        busSignature = load (true, "Razorazored_LogoEPSRender");
        busKnob = load (true, "mainKnobFixed");
        busPointer = load (true, "mainKnobPointer");
    }
};

int widthClass (int w) { return w < 1100 ? 0 : (w < 1500 ? 1 : 2); }

void drawHeader (juce::Graphics& g, int w, int h, const juce::Image& overlay, MetalTintCache& tint, BreathingSignature& signature,
                 const juce::String& product, const juce::StringArray& keys, int litKey, float emphasis, bool drawOverlay = true)
{
    if (drawOverlay && overlay.isValid())
        g.drawImage (tint.getTinted (overlay), juce::Rectangle<float> (0, 0, (float) w, (float) w * overlay.getHeight() / overlay.getWidth()),
                     juce::RectanglePlacement::stretchToFit);
    const auto& L = getHeaderLayout (w);
    signature.paint (g, L.signatureArea().toFloat(), emphasis, 0.0);
    drawHeaderBranding (g, w, product);
    for (int i = 0; i < 5; ++i)
    {
        const auto key = L.key (i).toFloat();
        drawServiceLamp (g, key, i == litKey, i == 4, { 0.0163f * key.getWidth(), 0.0035f * key.getHeight() });
        drawEngravedText (g, key, keys[i]);
    }
    const float k = (float) L.width / 1056.0f;
    g.setColour (ivory.withAlpha ((juce::uint8) 0xb8));
    g.setFont (mono (12 * k, true));
    g.drawText ("v1.1.4", juce::Rectangle<float> ((float) (w - juce::roundToInt (90 * k)), (float) (h - juce::roundToInt (23 * k)),
                                                 (float) juce::roundToInt (72 * k), (float) juce::roundToInt (16 * k)),
                juce::Justification::centredRight, true);
}

void drawPreLedMeter (juce::Graphics& g, const Pictures& p, d::Rect r, float level)
{
    const float dB = juce::jmax (-100.0f, 20.0f * std::log10 (juce::jmax (level, 0.000001f)));
    const int lit = juce::roundToInt (juce::jlimit (0.0f, 1.0f, (dB + 54) / 54) * 22);
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::roundToInt (r.x + 10), juce::roundToInt (r.y + 11), juce::roundToInt (r.w - 20), juce::roundToInt (r.h - 27));
    const float pitch = (r.h - 37) / 21, bottom = r.y + r.h - 21;
    for (float cx : { 17.0f, 34.0f })
        for (int j = 0; j < 22; ++j)
        {
            const auto& img = j >= lit ? p.preLeds[0] : (j < 15 ? p.preLeds[1] : (j < 19 ? p.preLeds[2] : p.preLeds[3]));
            g.drawImage (img, { r.x + cx, bottom - (float) j * pitch, 7, 5 }, juce::RectanglePlacement::stretchToFit);
        }
}

/** The channel strip's main page (or options page) as the editor paints it. */
void drawPreEditor (juce::Graphics& g, const Pictures& p, int w, int h, int colourSet, bool optionsPage)
{
    MetalTintCache tint;
    tint.setColourSet (colourSet);
    BreathingSignature signature (0.0, [] (const char*) -> const char* { return nullptr; });
    signature.setImage (p.preSignature);
    const int k = widthClass (w);
    const float s = juce::jmin ((float) h / 510.0f, (float) w / 1056.0f);

    g.fillAll (juce::Colours::black);
    g.drawImage (tint.getTinted (optionsPage ? p.preDetails[k] : p.preSurface[k]), { 0, 0, (float) w, (float) h },
                 juce::RectanglePlacement::stretchToFit);
    drawHeader (g, w, h, p.preHeader[k], tint, signature, "PRE", { "ALIVE", "PRESET", "DOD UDUV", "OPTIONS", "HELP" },
                optionsPage ? 3 : 0, 1.0f);

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (s));

    auto knob = [&] (int index, float proportion, const juce::String& value)
    {
        const auto b = d::pre::knobBounds[(size_t) index];
        const float size = 0.72f * b.w;
        const auto c = d::pre::knobCentres[(size_t) index];
        drawKnob (g, { c.x - size / 2, c.y - size / 2, size, size }, p.knobFixed[index], p.knobPointer[index], proportion);
        const auto box = d::pre::readoutBox (index);
        if (index < 2)
            g.drawImage (p.housing, box.toFloat().reduced (0.5f), juce::RectanglePlacement::stretchToFit);
        g.setColour (ivory);
        g.setFont (mono (16));
        g.drawFittedText (value, box.toFloat().reduced (box.w / 14, juce::jmax (2.0f, box.h / 5)).toNearestInt(),
                          juce::Justification::centred, 1, 0.9f);
    };

    if (optionsPage)
    {
        knob (2, 0.62f, "+6.0 dB");
        knob (3, 0.35f, "35 %");
        g.setColour (ivory);
        g.setFont (sans (16, false));
        g.drawText ("AUDIO QUALITY", juce::Rectangle<float> (356, 153, 344, 24), juce::Justification::centred);
        g.drawText ("REALTIME", juce::Rectangle<float> (356, 181, 344, 22), juce::Justification::centred);
        g.drawText ("BOUNCE", juce::Rectangle<float> (356, 258, 344, 22), juce::Justification::centred);
        g.drawText ("WINDOW SIZE", juce::Rectangle<float> (347, 384, 362, 21), juce::Justification::centred);
        const char* q[] = { "ECO", "NORMAL", "HIGH" };
        for (int j = 0; j < 6; ++j)
            drawKey (g, d::pre::qualityKey (j).toFloat(), p.preFace, q[j % 3], j == 1 || j == 5, false);
        const char* sizes[] = { "S", "X", "XL" };
        for (int i = 0; i < 3; ++i)
            drawKey (g, d::pre::windowSizeKey (i).toFloat(), p.preFace, sizes[i], i == 1, false);
        drawKey (g, d::options::closeKey.toFloat(), p.preFace, "CLOSE", false, false);
        drawKey (g, d::options::introKey.toFloat(), p.preFace, "INTRO", false, false);
        auto combo = [&] (d::Rect r, const juce::String& text)
        {
            g.setColour (juce::Colour (PreBusColours::navy));
            g.fillRoundedRectangle (r.toFloat(), 4);
            g.setColour (juce::Colour (PreBusColours::copper));
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 4, 1);
            g.setColour (ivory);
            g.setFont (sans (14, false));
            g.drawText (text, r.toFloat().reduced (6, 0), juce::Justification::centredLeft);
        };
        combo (d::pre::consoleSelector, "Studio A");
        combo (d::options::colourBox, colourSetNames[(size_t) colourSet]);
        combo (d::options::languageBox, "EN");
        g.setColour (ivory);
        g.setFont (sans (14, false));
        g.drawText ("LANGUAGE", juce::Rectangle<float> (426, 476, 80, 24), juce::Justification::centredLeft);
        g.drawText ("COLOUR SET", juce::Rectangle<float> (178, 476, 88, 24), juce::Justification::centredLeft);
        g.setColour (turquoise);
        g.drawText ("ROVAZODIZID.COM", d::options::siteLink.toFloat(), juce::Justification::centred);
        g.drawText ("Instagram: @rovazodizid", d::options::socialLink.toFloat(), juce::Justification::centred);
        return;
    }

    drawPreLedMeter (g, p, d::pre::inputMeter, 0.5f);
    drawPreLedMeter (g, p, d::pre::outputMeter, 0.95f);
    knob (0, 0.55f, "+2.5 dB");
    knob (1, 0.45f, "-1.0 dB");

    for (int c = 0; c < 8; ++c)
        g.drawImage (c == 3 ? p.circuitsOn[c] : p.circuitsOff[c], d::pre::circuitKey (c).toFloat(), juce::RectanglePlacement::stretchToFit);
    drawDescriptor (g, d::pre::circuitDescriptor, "FOCUSED CREAM");

    g.drawImage (p.lowCut[1], d::pre::lowCutSwitch.toFloat(), juce::RectanglePlacement::stretchToFit);
    for (int k2 = 0; k2 < 3; ++k2)
        g.drawImage (p.slopes[k2][k2 == 1 ? 1 : 0], d::pre::slopeSwitches[(size_t) k2].toFloat(), juce::RectanglePlacement::stretchToFit);

    auto slider = [&] (int index, float x0, float x1, float proportion, const juce::String& value, d::Rect bounds)
    {
        const juce::Rectangle<float> track (x0, d::pre::trackY, x1 - x0, d::pre::trackHeight);
        const float fillEnd = track.getX() + track.getWidth() * proportion;
        const auto& img = p.tracks[index];
        const float bh = (float) img.getHeight() * track.getWidth() / (float) img.getWidth();
        const float top = track.getCentreY() - bh / 2;
        {
            juce::Graphics::ScopedSaveState st (g);
            g.reduceClipRegion (juce::roundToInt (track.getX()), juce::roundToInt (top), juce::roundToInt (fillEnd - track.getX()), juce::roundToInt (bh));
            g.drawImage (img, { track.getX(), top, track.getWidth(), bh }, juce::RectanglePlacement::stretchToFit);
        }
        const float cw = d::pre::capWidth, ch = cw * (float) p.caps[index].getHeight() / (float) p.caps[index].getWidth();
        g.drawImage (p.caps[index], { fillEnd - cw / 2, track.getCentreY() - ch / 2, cw, ch }, juce::RectanglePlacement::stretchToFit);
        const float b = juce::jlimit (96.0f, 132.0f, 70.0f * 96.0f / 60.0f);
        g.setColour (ivory);
        g.setFont (mono (16));
        g.drawFittedText (value, juce::Rectangle<float> (bounds.x + (bounds.w - b) / 2, 416, b, 18).toNearestInt(), juce::Justification::centred, 1, 0.9f);
    };
    slider (0, d::pre::lowCutTrackX0, d::pre::lowCutTrackX1, 0.3f, "80.0 Hz", d::pre::lowCutSlider);
    slider (1, d::pre::mixTrackX0, d::pre::mixTrackX1, 1.0f, "100 %", d::pre::mixSlider);

    const auto gm = d::pre::gainMatchKey;
    drawStretchedKey (g, gm.toFloat(), p.preFace, "GAIN MATCH", false);

    g.setColour (turquoise);
    g.setFont (sans (14, false));
    g.drawText ("CONNECTED: STUDIO A", d::pre::statusLabel.toFloat().reduced (4, 0), juce::Justification::centredRight);
}

/** The mix bus's main page (or options page) as its editor paints it. */
void drawBusEditor (juce::Graphics& g, const Pictures& p, int sizeIndex, int colourSet, bool optionsPage)
{
    const auto& L = d::bus::layouts[(size_t) sizeIndex];
    const int w = L.width, h = L.height;
    MetalTintCache tint;
    tint.setColourSet (colourSet);
    BreathingSignature signature (0.0, [] (const char*) -> const char* { return nullptr; });
    signature.setImage (p.busSignature);
    auto rect = [&] (int i) { const auto r = L.rects[(size_t) i]; return juce::Rectangle<float> ((float) r.x, (float) r.y, (float) r.w, (float) r.h); };

    g.fillAll (juce::Colour (0xff050809));
    g.drawImage (tint.getTinted (p.busSurface[sizeIndex]), { 0, 0, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit);
    const float s = (float) w / 1056.0f;

    if (optionsPage)
    {
        g.drawImage (tint.getTinted (p.busBay), { 0, 0, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit);
        juce::Graphics::ScopedSaveState st (g);
        g.addTransform (juce::AffineTransform::scale (s));
        g.setColour (ivory);
        g.setFont (sans (16));
        g.drawText ("OPTIONS", juce::Rectangle<float> (430, 99, 196, 30), juce::Justification::centred, true);
        auto divider = [&] (float x1, float y1, float x2, float y2)
        {
            g.setColour (juce::Colour (0xff020609));
            g.drawLine (x1, y1, x2, y2, 2);
            g.setColour (juce::Colour (0x9953606a));
            g.drawLine (x1 + 1, y1 + 1, x2 + 1, y2 + 1, 0.8f);
        };
        divider (326, 153, 326, 393);
        divider (620, 153, 620, 464);
        divider (62, 405, 596, 405);
        divider (642, 354, 986, 354);
        struct Label { const char* text; float x, y, width; bool heading; };
        const Label labels[] = { { "CONNECTED PREs", 62, 149, 246, true }, { "BUS CHARACTER", 348, 149, 248, true },
                                 { "AUDIO QUALITY", 642, 149, 344, true }, { "PRE ALIVE", 55, 183, 130, false },
                                 { "PRE DRIVE", 187, 183, 130, false }, { "BUS ALIVE", 341, 183, 130, false },
                                 { "SWEET AMOUNT", 470, 183, 136, false }, { "CONSOLE", 62, 327, 246, false },
                                 { "BREATHE", 348, 323, 248, false }, { "REALTIME", 642, 177, 344, false },
                                 { "BOUNCE", 642, 254, 344, false }, { "WINDOW SIZE", 642, 377, 344, true },
                                 { "METERS", 62, 430, 116, false } };
        for (const auto& l : labels)
        {
            g.setColour (l.heading ? turquoise : ivory);
            g.setFont (sans (l.heading ? 16.0f : 15.0f, l.heading));
            g.drawText (l.text, juce::Rectangle<float> (l.x, l.y, l.width, 24), juce::Justification::centred, true);
        }
        const char* values[] = { "150 %", "+2.0 dB", "100 %", "100 %" };
        for (int k = 0; k < 4; ++k)
        {
            const auto rot = d::bus::optionKnobRotary (k);
            const float dd = 0.72f * juce::jmin (rot.w, rot.h);
            drawKnob (g, juce::Rectangle<float> (dd, dd).withCentre ({ rot.centreX(), rot.centreY() }), p.busKnob, p.busPointer, 0.3f + 0.15f * (float) k);
            g.setColour (ivory);
            g.setFont (mono (13, true));
            const auto b = d::bus::optionKnobBounds[(size_t) k];
            g.drawText (values[k], juce::Rectangle<float> (b.centreX() - 50, b.bottom() - 22, 100, 22), juce::Justification::centred);
        }
        const char* q[] = { "ECO", "NORMAL", "HIGH" };
        const char* breathe[] = { "OFF", "SOFT", "DEEP" };
        const char* sizes[] = { "S", "X", "XL" };
        for (int k = 0; k < 3; ++k)
        {
            drawKey (g, d::bus::realtimeKey (k).toFloat(), p.busFace, q[k], k == 1, false);
            drawKey (g, d::bus::bounceKey (k).toFloat(), p.busFace, q[k], k == 2, false);
            drawKey (g, d::bus::breatheKey (k).toFloat(), p.busFace, breathe[k], k == 1, false);
            drawKey (g, d::bus::windowSizeKey (k).toFloat(), p.busFace, sizes[k], k == sizeIndex, false);
        }
        drawKey (g, d::bus::resetKey.toFloat(), p.busFace, "RESET", false, false);
        drawKey (g, d::options::closeKey.toFloat(), p.busFace, "CLOSE", false, true);
        drawKey (g, d::options::introKey.toFloat(), p.busFace, "INTRO", false, false);
    }
    else
    {
        // Side meters.
        auto meter = [&] (juce::Rectangle<float> r, float peak, float rms, float hold)
        {
            auto frac = [] (float level) { return juce::jlimit (0.0f, 1.0f, ((level > 0 ? juce::jmax (-60.0f, 20 * std::log10 (level)) : -60.0f) + 60) / 60); };
            const float iw = r.getWidth() * 0.56f, ih = r.getHeight() * 0.85f;
            const float il = r.getX() + 0.22f * r.getWidth(), ib = r.getY() + 0.075f * r.getHeight() + ih;
            const float gap = juce::jmax (0.16f * iw, 2.0f), cw = (iw - gap) / 2;
            const float sg = juce::jmax (0.009f * ih, 1.0f), sh = (ih - 19 * sg) / 20;
            for (int c = 0; c < 2; ++c)
            {
                const int litCount = juce::roundToInt (20 * frac (peak)), rmsCount = juce::roundToInt (20 * frac (rms));
                const int holdIndex = juce::jlimit (0, 19, juce::roundToInt (19 * frac (hold)));
                for (int kk = 0; kk < 20; ++kk)
                {
                    const juce::Rectangle<float> seg (il + (float) c * (cw + gap), ib - (float) (kk + 1) * sh - (float) kk * sg, cw, sh);
                    g.setOpacity (kk < rmsCount ? 0.48f : (kk < litCount ? 0.98f : 0.72f));
                    g.drawImage (kk < litCount ? p.busLeds[1] : p.busLeds[0], seg, juce::RectanglePlacement::stretchToFit);
                    g.setOpacity (1.0f);
                    if (kk == holdIndex && hold > 0.001f)
                    {
                        g.setColour (gold.withAlpha ((juce::uint8) 245));
                        g.fillRoundedRectangle (seg.reduced (0.06f * cw, 0.12f * sh), 1.0f);
                    }
                }
            }
        };
        meter (rect (d::bus::inputMeter), 0.3f, 0.12f, 0.5f);
        meter (rect (d::bus::outputMeter), 0.7f, 0.3f, 0.9f);

        for (int kk = 0; kk < 5; ++kk)
        {
            const auto r = rect (d::bus::knobFirst + kk);
            const float dd = 0.72f * juce::jmin (r.getWidth(), r.getHeight() + (float) d::bus::knobExtraHeight (kk, w));
            const auto c = d::bus::knobCentres[(size_t) kk];
            drawKnob (g, juce::Rectangle<float> (dd, dd).withCentre ({ c.x * s, c.y * s }), p.busKnob, p.busPointer, 0.2f * (float) kk + 0.1f);
            const float boxW = (float) juce::roundToInt (116 * w / 1408.0f), boxH = (float) juce::roundToInt (30 * w / 1408.0f);
            const float height = r.getHeight() + (float) d::bus::knobExtraHeight (kk, w);
            g.setColour (kk == 2 ? gold : ivory);
            g.setFont (mono (juce::jmax (18.0f * (float) w / 1408.0f, 12.0f), true));
            g.drawText (juce::String (20 * kk + 10) + " %", juce::Rectangle<float> (r.getX() + (r.getWidth() - boxW) / 2, r.getY() + height - boxH, boxW, boxH),
                        juce::Justification::centred);
        }

        for (int i = 0; i < 4; ++i)
            if (i == 1 || i == 3)
            {
                const auto b = rect (d::bus::characterFirst + i);
                juce::Graphics::ScopedSaveState st (g);
                g.setOrigin (b.getPosition().toInt());
                const float bw = b.getWidth(), bh = b.getHeight();
                g.setColour (turquoise.withAlpha ((juce::uint8) 0xe0));
                g.fillRoundedRectangle (0.5f * bw - 0.16f * bw, 2, 0.32f * bw, juce::jmax (0.055f * bh, 3.0f), 2);
                g.drawRoundedRectangle (6, 6, juce::jmax (bw - 12, 0.0f), juce::jmax (bh - 12, 0.0f), 5, 1.6f);
            }

        {
            const auto b = rect (d::bus::meterView);
            g.setColour (turquoise.withAlpha ((juce::uint8) juce::roundToInt (0.9f * 255)));
            g.fillRoundedRectangle (b.getX() + 0.105f * b.getWidth(), b.getY() + 0.5f * b.getHeight() - 0.085f * b.getHeight(),
                                    0.055f * b.getWidth(), 0.17f * b.getHeight(), 1.5f);
        }
        drawStretchedKey (g, rect (d::bus::levelMatch), p.busFace, "MATCHING", true);

        {
            const auto b = rect (d::bus::scoreboard);
            const char* labels[] = { "MAX PEAK", "RMS", "CREST", "CORR" };
            const char* values[] = { "-0.3 dBFS", "-14.2 dB", "13.9 dB", "+0.82" };
            const float cell = b.getWidth() / 4;
            for (int i = 0; i < 4; ++i)
            {
                const float x = b.getX() + (float) juce::roundToInt ((float) i * cell);
                g.setColour (ivory);
                g.setFont (sans (juce::jmax (0.25f * b.getHeight(), 15.0f)));
                g.drawFittedText (labels[i], juce::Rectangle<float> (x, b.getY() + (float) juce::roundToInt (0.08f * b.getHeight()), (float) juce::roundToInt (cell),
                                                                    (float) juce::roundToInt (0.43f * b.getHeight())).toNearestInt(), juce::Justification::centred, 1, 0.92f);
                g.setColour (i == 0 ? gold : turquoise);
                g.setFont (mono (juce::jmax (0.285f * b.getHeight(), 17.0f), true));
                g.drawFittedText (values[i], juce::Rectangle<float> (x, b.getY() + (float) juce::roundToInt (0.48f * b.getHeight()), (float) juce::roundToInt (cell),
                                                                    (float) juce::roundToInt (0.4f * b.getHeight())).toNearestInt(), juce::Justification::centred, 1, 0.86f);
            }
        }

        // Compare strip.
        {
            const juce::Rectangle<float> strip ((float) juce::roundToInt (55 * s), (float) juce::roundToInt (99 * s), (float) juce::roundToInt (947 * s),
                                                (float) juce::roundToInt (44 * s));
            juce::Graphics::ScopedSaveState st (g);
            g.setOrigin (strip.getPosition().toInt());
            const float t = strip.getWidth() / 947.0f;
            drawKey (g, { 0, 0, 135 * t, 44 * t }, p.busFace, "CONNECT", false, false);
            drawKey (g, { 155 * t, 0, 110 * t, 44 * t }, p.busFace, "A/B", true, false);
            g.setColour (turquoise);
            g.setFont (sans (17 * t));
            g.drawText ("PROCESSED", juce::Rectangle<float> (272 * t, 0, 122 * t, 44 * t), juce::Justification::centredLeft);
            g.setColour (juce::Colour (0xff020609));
            g.fillRoundedRectangle (403 * t, 2 * t, 380 * t, 40 * t, 4 * t);
            g.setColour (juce::Colour (0xff53606a));
            g.drawRoundedRectangle (403 * t + 0.5f * t, 2.5f * t, 379 * t, 39 * t, 4 * t, t);
            g.setColour (juce::Colour (0xff203c40));
            g.drawRoundedRectangle (405 * t, 4 * t, 376 * t, 36 * t, 3 * t, t);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff183034), 403 * t, 2 * t, juce::Colour (0xff060f12), 403 * t, 42 * t, false));
            g.fillRoundedRectangle (406 * t, 5 * t, 374 * t, 34 * t, 2 * t);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0b));
            g.fillRoundedRectangle (407 * t, 6 * t, 372 * t, 12 * t, 2 * t);
            drawMatrixLabel (g, { 412 * t, 3 * t, 360 * t, 21 * t }, "3 PREs CONNECTED", false, turquoise);
            drawMatrixLabel (g, { 412 * t, 23 * t, 360 * t, 16 * t }, "3 PROCESSING", true, turquoise);
        }
    }

    g.drawImage (tint.getTinted (p.busHeader[sizeIndex]), { 0, 0, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit);
    drawHeader (g, w, h, {}, tint, signature, "BUS", { "ALIVE", "PRESET", "DOD UDUV", "OPTIONS", "HELP" }, optionsPage ? 3 : 0, 1.0f, false);
}

struct Sheet
{
    juce::Image image;
    juce::Graphics g;
    float y = 0;
    std::vector<std::pair<float, float>> sections; // y ranges, for --split

    Sheet (int w, int h) : image (juce::Image::RGB, w, h, true), g (image) { g.fillAll (juce::Colour (0xff1a1d20)); }

    void heading (const juce::String& text)
    {
        if (! sections.empty())
            sections.back().second = y;
        sections.push_back ({ y, y });
        y += 30;
        g.setColour (turquoise);
        g.setFont (sans (30));
        g.drawText (text, juce::Rectangle<float> (40, y, 2800, 40), juce::Justification::centredLeft);
        y += 50;
    }

    void caption (const juce::String& text, float x, float yy, float w)
    {
        g.setColour (ivory.withAlpha (0.85f));
        g.setFont (sans (15, false));
        g.drawText (text, juce::Rectangle<float> (x, yy, w, 20), juce::Justification::centredLeft, true);
    }

    template <typename Fn>
    void place (float x, float yy, int w, int h, Fn&& fn)
    {
        juce::Graphics::ScopedSaveState st (g);
        g.reduceClipRegion (juce::Rectangle<int> ((int) x, (int) yy, w, h));
        g.setOrigin ({ (int) x, (int) yy });
        fn (g);
    }
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: velmor_contact_sheet <output.png> [--split]\n";
        return 2;
    }

    const bool split = argc > 2 && juce::String (argv[2]) == "--split";

    const Pictures p;
    Sheet sheet (2900, 6200);
    auto& g = sheet.g;

    sheet.g.setColour (ivory);
    sheet.g.setFont (sans (40));
    sheet.g.drawText ("VELMOR interface kit and editor artwork", juce::Rectangle<float> (40, 20, 2800, 50), juce::Justification::centredLeft);
    sheet.y = 70;

    sheet.heading ("VELMOR PRE at 1408 x 680: main page and options page (colour set Original)");
    sheet.place (40, sheet.y, 1408, 680, [&] (juce::Graphics& gg) { drawPreEditor (gg, p, 1408, 680, 0, false); });
    sheet.place (1460, sheet.y, 1408, 680, [&] (juce::Graphics& gg) { drawPreEditor (gg, p, 1408, 680, 0, true); });
    sheet.y += 690;

    sheet.heading ("VELMOR BUS at 1408 x 680: main page and options page");
    sheet.place (40, sheet.y, 1408, 680, [&] (juce::Graphics& gg) { drawBusEditor (gg, p, 1, 0, false); });
    sheet.place (1460, sheet.y, 1408, 680, [&] (juce::Graphics& gg) { drawBusEditor (gg, p, 1, 0, true); });
    sheet.y += 690;

    sheet.heading ("Header at the three widths 1056, 1408, 1760 (ALIVE lit, HELP highlighted, signature with emphasis)");
    for (int k = 0; k < 3; ++k)
    {
        const int w = d::windowWidths[(size_t) k];
        const int stripH = juce::roundToInt (d::headerStripHeight * (float) w / 1056.0f) + 8;
        sheet.place (40, sheet.y, w, stripH, [&] (juce::Graphics& gg)
        {
            MetalTintCache tint;
            BreathingSignature signature (0.0, [] (const char*) -> const char* { return nullptr; });
            signature.setImage (p.preSignature);
            gg.fillAll (juce::Colour (0xff2a2d30));
            drawHeader (gg, w, d::windowHeights[(size_t) k], p.preHeader[k], tint, signature, "PRE",
                        { "ALIVE", "PRESET", "DOD UDUV", "OPTIONS", "HELP" }, 0, 1.0f);
        });
        sheet.y += (float) stripH + 10;
    }

    sheet.heading ("Five metal colour sets: Original, Copper, Bronze, Champagne, Silver (channel strip, then mix bus, 1056 x 510 shown at half size)");
    for (int bus = 0; bus < 2; ++bus)
    {
        for (int c = 0; c < 5; ++c)
        {
            const float x = 40.0f + (float) c * 568.0f;
            sheet.place (x, sheet.y, 528, 255, [&] (juce::Graphics& gg)
            {
                juce::Image full (juce::Image::RGB, 1056, 510, true);
                {
                    juce::Graphics fg (full);
                    if (bus == 0)
                        drawPreEditor (fg, p, 1056, 510, c, false);
                    else
                        drawBusEditor (fg, p, 0, c, false);
                }
                gg.drawImage (full, { 0, 0, 528, 255 }, juce::RectanglePlacement::stretchToFit);
            });
            sheet.caption (colourSetNames[(size_t) c], x, sheet.y + 258, 528);
        }
        sheet.y += 290;
    }

    sheet.heading ("Keys in all states: service key (off, lit, highlighted, held down), level match, circuits, slopes, LOW CUT");
    {
        float x = 40;
        const char* states[] = { "off", "lit", "highlighted", "down" };
        for (int i = 0; i < 4; ++i)
        {
            sheet.place (x, sheet.y, 200, 104, [&] (juce::Graphics& gg) { drawKey (gg, { 0, 0, 198, 102 }, p.preFace, "OPTIONS", i == 1 || i == 3, i == 2); });
            sheet.caption (states[i], x, sheet.y + 106, 200);
            x += 215;
        }
        const char* match[] = { "LEVEL MATCH", "MATCHING", "DONE", "NO SIGNAL" };
        for (int i = 0; i < 4; ++i)
        {
            sheet.place (x, sheet.y + 20, 260, 90, [&] (juce::Graphics& gg) { drawStretchedKey (gg, { 0, 0, 260, 90 }, p.busFace, match[i], i == 1 || i == 2); });
            sheet.caption (match[i], x, sheet.y + 112, 260);
            x += 275;
        }
        sheet.y += 140;
        x = 40;
        for (int c = 0; c < 8; ++c)
        {
            sheet.g.drawImage (p.circuitsOff[c], { x, sheet.y, 123, 102 }, juce::RectanglePlacement::stretchToFit);
            sheet.g.drawImage (p.circuitsOn[c], { x, sheet.y + 108, 123, 102 }, juce::RectanglePlacement::stretchToFit);
            x += 130;
        }
        for (int k = 0; k < 3; ++k)
        {
            sheet.g.drawImage (p.slopes[k][0], { x, sheet.y, 101, 97 }, juce::RectanglePlacement::stretchToFit);
            sheet.g.drawImage (p.slopes[k][1], { x, sheet.y + 108, 101, 97 }, juce::RectanglePlacement::stretchToFit);
            x += 110;
        }
        sheet.g.drawImage (p.lowCut[0], { x, sheet.y, 118, 122 }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (p.lowCut[1], { x + 130, sheet.y, 118, 122 }, juce::RectanglePlacement::stretchToFit);
        sheet.y += 230;
    }

    sheet.heading ("Signature (plain, emphasis 1, breath preview frame), knobs, slider caps and lit tracks, LEDs, read-out housing");
    {
        float x = 40;
        const juce::Rectangle<float> area (0, 0, 180, 198);
        for (int i = 0; i < 3; ++i)
        {
            sheet.place (x, sheet.y, 180, 198, [&] (juce::Graphics& gg)
            {
                gg.fillAll (juce::Colour (0xff202426));
                const bool preview = i == 2;
                BreathingSignature signature (0.0, [preview] (const char* name) -> const char*
                                              { return preview && juce::String (name) == "VELMOR_SIGNATURE_BREATH_PREVIEW" ? "1" : nullptr; });
                signature.setImage (p.preSignature);
                signature.paint (gg, area, i == 1 ? 1.0f : 0.0f, 0.0);
            });
            x += 195;
        }
        for (int i = 0; i < 4; ++i)
        {
            sheet.place (x, sheet.y, 200, 200, [&] (juce::Graphics& gg)
            {
                gg.fillAll (juce::Colour (0xff3a3e42));
                drawKnob (gg, { 0, 0, 200, 200 }, p.knobFixed[i], p.knobPointer[i], 0.15f + 0.25f * (float) i);
            });
            x += 210;
        }
        sheet.place (x, sheet.y, 200, 200, [&] (juce::Graphics& gg)
        {
            gg.fillAll (juce::Colour (0xff3a3e42));
            drawKnob (gg, { 0, 0, 200, 200 }, p.busKnob, p.busPointer, 0.5f);
        });
        x += 215;
        sheet.g.drawImage (p.caps[0], { x, sheet.y, 108, 123 }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (p.caps[1], { x + 115, sheet.y, 108, 123 }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (p.tracks[0], { x, sheet.y + 140, 245, 16 }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (p.tracks[1], { x, sheet.y + 165, 366, 16 }, juce::RectanglePlacement::stretchToFit);
        x += 380;
        for (int i = 0; i < 4; ++i)
            sheet.g.drawImage (p.preLeds[i], { x + (float) i * 60, sheet.y, 42, 36 }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (p.housing, { x, sheet.y + 60, 289, 79 }, juce::RectanglePlacement::stretchToFit);
        sheet.y += 220;
    }

    sheet.heading ("Dot-matrix glyphs: the whole table, then every circuit descriptor");
    {
        sheet.place (40, sheet.y, 2800, 90, [&] (juce::Graphics& gg)
        {
            gg.fillAll (juce::Colour (0xff020609));
            drawMatrixLabel (gg, { 10, 5, 2780, 80 }, "-/0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ  abc.", false, turquoise);
        });
        sheet.y += 100;
        const char* names[] = { "FAST PUNCH", "IRON MEMORY", "DEEP OPEN", "FOCUSED CREAM", "WARM DENSE", "CLEAN EDGE", "POLISHED OPEN", "TIGHT CONSOLE" };
        for (int i = 0; i < 8; ++i)
        {
            const float x = 40.0f + (float) (i % 4) * 710.0f, yy = sheet.y + (float) (i / 4) * 95.0f;
            sheet.place (x, yy, 700, 88, [&] (juce::Graphics& gg)
            {
                gg.fillAll (juce::Colour (0xff04100f));
                gg.addTransform (juce::AffineTransform::translation (-287, -352).scaled (1.4f));
                drawDescriptor (gg, d::pre::circuitDescriptor, names[i]);
            });
        }
        sheet.y += 200;
    }

    sheet.heading (juce::String (juce::CharPointer_UTF8 ("Fonts: embedded sans and mono faces, Latin-1, \xc3\x9f, \xe2\x80\x99 and \xe2\x80\x94")));
    {
        const juce::String sample (juce::CharPointer_UTF8 ("\xc3\x84\xc3\x96\xc3\x9c \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x9f \xc3\xa9\xc3\xa8\xc3\xaa \xc3\xa7 \xc3\xb1 \xc2\xbf\xc2\xa1 l\xe2\x80\x99\x61ide \xe2\x80\x94 0123456789 dB %"));
        float yy = sheet.y;
        for (int face : { 0, 2 })
            for (int bold : { 0, 1 })
            {
                g.setColour (ivory);
                g.setFont (makeKitFont (face, 26, bold ? juce::Font::bold : juce::Font::plain));
                g.drawText ((face == 2 ? "Mono " : "Sans ") + juce::String (bold ? "bold: " : "plain: ") + sample,
                            juce::Rectangle<float> (40, yy, 2800, 34), juce::Justification::centredLeft);
                yy += 36;
            }
        sheet.y = yy + 10;
    }

    sheet.heading ("Every embedded picture (name, pixel size)");
    {
        float x = 40, rowHeight = 0;
        auto thumb = [&] (const juce::String& name, const juce::Image& img)
        {
            const float scale = juce::jmin (1.0f, 260.0f / (float) img.getWidth(), 140.0f / (float) img.getHeight());
            const float tw = (float) img.getWidth() * scale, th = (float) img.getHeight() * scale;
            if (x + 280 > 2880) { x = 40; sheet.y += rowHeight + 30; rowHeight = 0; }
            g.setColour (juce::Colour (0xff55595d));
            g.fillRect (juce::Rectangle<float> (x, sheet.y, 270, 145));
            g.drawImage (img, { x + 5, sheet.y + 2, tw, th }, juce::RectanglePlacement::stretchToFit);
            sheet.caption (name + "  " + juce::String (img.getWidth()) + "x" + juce::String (img.getHeight()) + (img.hasAlphaChannel() ? " a" : ""), x, sheet.y + 146, 270);
            x += 285;
            rowHeight = juce::jmax (rowHeight, 145.0f);
        };
        for (int i = 0; i < VelmorPreArtwork::namedResourceListSize; ++i)
        {
            const juce::String name (VelmorPreArtwork::namedResourceList[i]);
            thumb ("pre/" + name.upToLastOccurrenceOf ("_png", false, false), load (false, name.upToLastOccurrenceOf ("_png", false, false)));
        }
        for (int i = 0; i < VelmorBusArtwork::namedResourceListSize; ++i)
        {
            const juce::String name (VelmorBusArtwork::namedResourceList[i]);
            thumb ("bus/" + name.upToLastOccurrenceOf ("_png", false, false), load (true, name.upToLastOccurrenceOf ("_png", false, false)));
        }
        sheet.y += rowHeight + 40;
    }

    sheet.sections.back().second = sheet.y;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.getParentDirectory().createDirectory();

    auto write = [] (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream png;
        if (juce::PNGImageFormat().writeImageToStream (image, png) && file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cout << file.getFullPathName() << "\n";
            return true;
        }
        std::cerr << "velmor_contact_sheet: cannot write " << file.getFullPathName() << "\n";
        return false;
    };

    bool ok = write (sheet.image.getClippedImage ({ 0, 0, 2900, juce::jmin (6200, (int) sheet.y) }), out);

    // One file per section, and each editor page at full size, for viewers
    // that cannot zoom.
    if (split)
    {
        struct Page { const char* name; bool bus; bool options; };
        for (const auto& page : { Page { "pre-main", false, false }, Page { "pre-options", false, true },
                                  Page { "bus-main", true, false }, Page { "bus-options", true, true } })
        {
            juce::Image image (juce::Image::RGB, 1408, 680, true);
            {
                juce::Graphics pg (image);
                if (page.bus)
                    drawBusEditor (pg, p, 1, 0, page.options);
                else
                    drawPreEditor (pg, p, 1408, 680, 0, page.options);
            }
            ok = write (image, out.getSiblingFile (out.getFileNameWithoutExtension() + "-" + page.name + ".png")) && ok;
        }

        for (size_t i = 0; i < sheet.sections.size(); ++i)
        {
            const auto [y0, y1] = sheet.sections[i];
            const auto file = out.getSiblingFile (out.getFileNameWithoutExtension() + "-" + juce::String ((int) i + 1) + ".png");
            ok = write (sheet.image.getClippedImage ({ 0, (int) y0, 2900, juce::jmax (1, (int) (y1 - y0)) }), file) && ok;
        }
    }

    return ok ? 0 : 1;
}
