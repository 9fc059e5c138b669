// Renders a contact sheet of the interface kit and all editor artwork into one
// PNG, headless: the kit's own keys painted in all their states, the key
// pictures with two states side by side, the signature, the dot-matrix glyph
// table, the embedded fonts and every embedded picture with its name and size.
// The editors themselves are not composed here: velmor_editor_screenshots
// renders the real editors on real processors.
// Usage: velmor_contact_sheet <output.png> [--split]

#include "velmor/common/circuits.h"
#include "velmor/kit/widgets/breathing_signature.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/design/matrix_glyphs.h"
#include "velmor/kit/widgets/service_button.h"

#include "VelmorBusArtwork.h"
#include "VelmorPreArtwork.h"

#include <iostream>
#include <vector>

namespace
{
using namespace velmor;

const juce::Colour ivory (PreBusColours::ivory), turquoise (PreBusColours::turquoise);

// Pictures are stored under their name plus "_png" in either the bus or the pre resource set. An
// unknown name gives a null Image instead of an error, so a missing picture simply draws nothing.
juce::Image load (bool bus, const juce::String& name)
{
    int size = 0;
    const auto resource = name + "_png";
    const char* data = bus ? VelmorBusArtwork::getNamedResource (resource.toRawUTF8(), size)
                           : VelmorPreArtwork::getNamedResource (resource.toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// Face 0 is the one drawFonts labels "Sans".
juce::Font sans (float h, bool bold = true) { return makeKitFont (0, h, bold ? juce::Font::bold : juce::Font::plain); }

/** Every character of the kit's dot-matrix table as plain lit dots on a dark
    ground: the glyphs, not an editor's display. */
void drawGlyphTable (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
{
    // Each glyph takes 6 pitches across (5 columns and a gap) and 8 down (7 rows and a gap); pitch
    // is the largest that fits both ways. The 39-character table in 2780x80 gives min(11.9, 10) =
    // 10, so dots are 7 px.
    const float pitch = juce::jmin (area.getWidth() / (6.0f * (float) text.length()), area.getHeight() / 8.0f);
    const float dot = 0.7f * pitch;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto glyph = getMatrixGlyphForCode (text[i]);
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
            {
                // Unlit dots are drawn faint rather than skipped, so the 5x7 grid stays visible.
                g.setColour (glyph.isLit (row, column) ? turquoise : turquoise.withAlpha ((juce::uint8) 0x18));
                g.fillEllipse (area.getX() + (float) (6 * i + column) * pitch, area.getY() + (float) row * pitch, dot, dot);
            }
    }
}

// Sections are laid out top to bottom by moving y down. g must stay declared after image, because
// members initialise in declaration order and g draws into image.
struct Sheet
{
    juce::Image image;
    juce::Graphics g;
    float y = 0;
    std::vector<std::pair<float, float>> sections; // y ranges, for --split

    // An opaque RGB canvas, filled once with the background.
    Sheet (int w, int h) : image (juce::Image::RGB, w, h, true), g (image) { g.fillAll (juce::Colour (0xff1a1d20)); }

    void heading (const juce::String& text)
    {
        // A new heading ends the previous section at the current y.
        if (! sections.empty())
            sections.back().second = y;
        // The section starts above the heading's top margin; its end is set by the next heading or
        // by main.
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

/** The service key and the level-match key as the kit paints them. */
void drawKeys (Sheet& sheet)
{
    float x = 40;
    const char* states[] = { "off", "lit", "highlighted", "down" };
    for (int i = 0; i < 4; ++i)
    {
        // A fresh button for each cell: the toggle state lights cell 1, and the paintButton flags
        // make cell 2 highlighted and cell 3 held down.
        PreBusServiceButton key;
        key.face = load (false, "serviceSwitch");
        key.setButtonText ("OPTIONS");
        key.setSize (198, 102);
        key.setToggleState (i == 1, juce::dontSendNotification);
        sheet.place (x, sheet.y, 200, 104, [&] (juce::Graphics& g) { key.paintButton (g, i == 2, i == 3); });
        sheet.caption (states[i], x, sheet.y + 106, 200);
        x += 215;
    }

    const juce::Image busFace = load (true, "serviceSwitch");
    const char* match[] = { "LEVEL MATCH", "MATCHING", "DONE", "NO SIGNAL" };
    for (int i = 0; i < 4; ++i)
    {
        juce::TextButton key (match[i]);
        key.setSize (260, 90);
        // The lamp property is true for MATCHING and DONE.
        key.getProperties().set (matchLampProperty, i == 1 || i == 2);
        sheet.place (x, sheet.y + 20, 260, 90, [&] (juce::Graphics& g) { drawLevelMatchButton (g, key, busFace, false, false); });
        sheet.caption (match[i], x, sheet.y + 112, 260);
        x += 275;
    }
    sheet.y += 140;

    // The channel strip's switch pictures, off above on.
    x = 40;
    // The Off picture goes at y and the On picture 108 px below. x is captured by reference, so
    // the loops that call pair move it along.
    auto pair = [&] (const juce::String& name, float w, float h)
    {
        sheet.g.drawImage (load (false, name + "Off"), { x, sheet.y, w, h }, juce::RectanglePlacement::stretchToFit);
        sheet.g.drawImage (load (false, name + "On"), { x, sheet.y + 108, w, h }, juce::RectanglePlacement::stretchToFit);
    };
    // Circuits are numbered from 0 to numCircuits - 1, 130 px apart.
    for (int c = 0; c < velmor::numCircuits; ++c, x += 130)
        pair ("circuit" + juce::String (c), 123, 102);
    for (const char* slope : { "slope6", "slope12", "slopeBes" })
    {
        pair (slope, 101, 97);
        x += 110;
    }
    pair ("lowCut", 118, 102);
    sheet.y += 230;
}

void drawSignatures (Sheet& sheet)
{
    const juce::Image picture = load (false, "signature");
    const char* captions[] = { "plain", "emphasis 1", "breath preview frame" };
    float x = 40;
    for (int i = 0; i < 3; ++i)
    {
        sheet.place (x, sheet.y, 180, 198, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xff202426));
            const bool preview = i == 2;
            // The second argument answers name lookups. Only the preview cell answers "1" for
            // VELMOR_SIGNATURE_BREATH_PREVIEW; every other lookup gets nullptr.
            BreathingSignature signature (0.0, [preview] (const char* name) -> const char*
                                          { return preview && juce::String (name) == "VELMOR_SIGNATURE_BREATH_PREVIEW" ? "1" : nullptr; });
            signature.setImage (picture);
            // The third argument is 1 only for the emphasis cell.
            signature.paint (g, { 0, 0, 180, 198 }, i == 1 ? 1.0f : 0.0f, 0.0);
        });
        sheet.caption (captions[i], x, sheet.y + 200, 180);
        x += 195;
    }
    sheet.y += 240;
}

void drawFonts (Sheet& sheet)
{
    const juce::String sample (juce::CharPointer_UTF8 ("\xc3\x84\xc3\x96\xc3\x9c \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x9f \xc3\xa9\xc3\xa8\xc3\xaa \xc3\xa7 \xc3\xb1 \xc2\xbf\xc2\xa1 l\xe2\x80\x99\x61ide \xe2\x80\x94 0123456789 dB %"));
    // Faces 0 and 2, each plain and bold: four lines, 36 px apart.
    for (int face : { 0, 2 })
        for (int bold : { 0, 1 })
        {
            sheet.g.setColour (ivory);
            sheet.g.setFont (makeKitFont (face, 26, bold ? juce::Font::bold : juce::Font::plain));
            sheet.g.drawText ((face == 2 ? "Mono " : "Sans ") + juce::String (bold ? "bold: " : "plain: ") + sample,
                              juce::Rectangle<float> (40, sheet.y, 2800, 34), juce::Justification::centredLeft);
            sheet.y += 36;
        }
    sheet.y += 10;
}

void drawEveryPicture (Sheet& sheet)
{
    float x = 40, rowHeight = 0;
    auto thumb = [&] (const juce::String& name, const juce::Image& img)
    {
        // The scale never exceeds 1, so thumbnails only shrink to fit 260x140; 569x626 gives
        // min(1, 0.457, 0.224) = 0.224, about 127x140.
        const float scale = juce::jmin (1.0f, 260.0f / (float) img.getWidth(), 140.0f / (float) img.getHeight());
        const float tw = (float) img.getWidth() * scale, th = (float) img.getHeight() * scale;
        // Wraps to a new row when the next 280 px cell would pass x = 2880.
        if (x + 280 > 2880)
        {
            x = 40;
            sheet.y += rowHeight + 30;
            rowHeight = 0;
        }
        sheet.g.setColour (juce::Colour (0xff55595d));
        sheet.g.fillRect (juce::Rectangle<float> (x, sheet.y, 270, 145));
        sheet.g.drawImage (img, { x + 5, sheet.y + 2, tw, th }, juce::RectanglePlacement::stretchToFit);
        sheet.caption (name + "  " + juce::String (img.getWidth()) + "x" + juce::String (img.getHeight()) + (img.hasAlphaChannel() ? " a" : ""),
                       x, sheet.y + 146, 270);
        x += 285;
        rowHeight = juce::jmax (rowHeight, 145.0f);
    };
    for (bool bus : { false, true })
    {
        const int count = bus ? VelmorBusArtwork::namedResourceListSize : VelmorPreArtwork::namedResourceListSize;
        for (int i = 0; i < count; ++i)
        {
            // Drops "_png", which load appends again.
            const auto name = juce::String (bus ? VelmorBusArtwork::namedResourceList[i] : VelmorPreArtwork::namedResourceList[i])
                                  .upToLastOccurrenceOf ("_png", false, false);
            thumb ((bus ? "bus/" : "pre/") + name, load (bus, name));
        }
    }
    sheet.y += rowHeight + 40;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: velmor_contact_sheet <output.png> [--split]\n";
        return 2;
    }

    // Only the second argument is checked for --split; anything else there is ignored.
    const bool split = argc > 2 && juce::String (argv[2]) == "--split";

    // The kit's keys are components; nothing is put on a display.
    juce::ScopedJuceInitialiser_GUI gui;

    // A fixed canvas; anything laid out below 3200 px is cut off.
    constexpr int width = 2900, height = 3200;
    Sheet sheet (width, height);

    sheet.g.setColour (ivory);
    sheet.g.setFont (sans (40));
    sheet.g.drawText ("VELMOR interface kit and editor artwork", juce::Rectangle<float> (40, 20, 2800, 50), juce::Justification::centredLeft);
    sheet.y = 70;

    sheet.heading ("Keys in all states: service key (off, lit, highlighted, held down), level match, circuits, slopes, LOW CUT");
    drawKeys (sheet);

    sheet.heading ("Signature: plain, with emphasis, breath preview frame");
    drawSignatures (sheet);

    sheet.heading ("Dot-matrix glyphs: the whole table");
    sheet.place (40, sheet.y, 2800, 90, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff020609));
        drawGlyphTable (g, { 10, 5, 2780, 80 }, "-/0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    });
    sheet.y += 110;

    sheet.heading (juce::String (juce::CharPointer_UTF8 ("Fonts: embedded sans and mono faces, Latin-1, \xc3\x9f, \xe2\x80\x99 and \xe2\x80\x94")));
    drawFonts (sheet);

    sheet.heading ("Every embedded picture (name, pixel size)");
    drawEveryPicture (sheet);

    // No heading follows the last section, so it is closed here.
    sheet.sections.back().second = sheet.y;
    // A relative path is resolved against the working directory, and its folder is created if
    // needed.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.getParentDirectory().createDirectory();

    auto write = [] (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream png;
        // Each written path is printed on stdout; a failed encode or write is reported on stderr.
        if (juce::PNGImageFormat().writeImageToStream (image, png) && file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cout << file.getFullPathName() << "\n";
            return true;
        }
        std::cerr << "velmor_contact_sheet: cannot write " << file.getFullPathName() << "\n";
        return false;
    };

    // The sheet is cropped to the height actually used, capped at the canvas height.
    bool ok = write (sheet.image.getClippedImage ({ 0, 0, width, juce::jmin (height, (int) sheet.y) }), out);

    // One file per section, for viewers that cannot zoom.
    if (split)
        for (size_t i = 0; i < sheet.sections.size(); ++i)
        {
            const auto [y0, y1] = sheet.sections[i];
            // Section files sit beside the output: sheet.png gives sheet-1.png, sheet-2.png and so
            // on.
            const auto file = out.getSiblingFile (out.getFileNameWithoutExtension() + "-" + juce::String ((int) i + 1) + ".png");
            // write runs before the && ok test, so every section is still written after a failure;
            // each crop is at least 1 px high.
            ok = write (sheet.image.getClippedImage ({ 0, (int) y0, width, juce::jmax (1, (int) (y1 - y0)) }), file) && ok;
        }

    // 0 only if every write succeeded; 2 is reserved for wrong usage.
    return ok ? 0 : 1;
}
