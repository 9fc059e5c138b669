/*
 * Tests the embedded kit fonts and how captions and branding are set with them. makeKitFont takes
 * a face index, a height and a style, and getKitTypeface and resolveKitTypeface hand out the
 * embedded typefaces by face and weight or by a font's family name. The caption tests build each
 * key's face, take getEngravedTextFont for a caption, and paint the lamp and caption to measure
 * where the first ink falls. inkOf turns a drawn string into a pixel count so that faces and
 * weights can be compared.
 */
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/widgets/service_button.h"
#include "velmor/kit/widgets/service_painters.h"
#include "velmor/kit/widgets/header_layout.h"

#include "kit_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Counts the pixels a text covers when drawn with a font. */
int inkOf (const juce::Font& font, const juce::String& text)
{
    // The canvas is 400 x 60 px. The covered fraction at ink threshold 40 is multiplied back by
    // the pixel count, so a fraction of 0.0125 gives 300 px, the minimum required below.
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return juce::roundToInt (velmor::test::coveredFraction (image, image.getBounds(), 40) * 400.0f * 60.0f);
}

TEST (KitFonts, EveryFaceAndWeightDrawsVisibleText)
{
    // Each of faces 0 to 2 must load a typeface in both plain and bold, and draw more than 300 px
    // of ink.
    for (int face : { 0, 1, 2 })
        for (int style : { (int) juce::Font::plain, (int) juce::Font::bold })
        {
            const auto font = velmor::makeKitFont (face, 24.0f, style);
            ASSERT_NE (font.getTypefacePtr(), nullptr);
            EXPECT_GT (inkOf (font, "VELMOR 0123"), 300) << face << " " << style;
        }

    // Bold carries more ink than plain: the weights are really different faces.
    EXPECT_GT (inkOf (velmor::makeKitFont (0, 24.0f, juce::Font::bold), "LEVEL MATCH"),
               inkOf (velmor::makeKitFont (0, 24.0f, juce::Font::plain), "LEVEL MATCH"));
}

TEST (KitFonts, FaceTwoIsMonospacedAndEveryOtherFaceIsSans)
{
    // For face 2, "iiii" and "MMMM" must be exactly equal in width. For face indices -1, 0, 1 and
    // 3, narrow letters must be narrower, so any face index other than 2 falls back to sans.
    const auto mono = velmor::makeKitFont (2, 20.0f, 0);
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("iiii"), mono.getStringWidthFloat ("MMMM"));
    for (int face : { -1, 0, 1, 3 })
    {
        const auto sans = velmor::makeKitFont (face, 20.0f, 0);
        EXPECT_LT (sans.getStringWidthFloat ("iiii"), sans.getStringWidthFloat ("MMMM")) << face;
    }
}

TEST (KitFonts, HeightsAreCorrectedForTheDesignFaces)
{
    // A requested height of 20 must come out as 20 multiplied by the sans correction. The mono
    // digit width must be 0.47 × 20 = 9.4 px, within 0.25.
    EXPECT_NEAR (velmor::makeKitFont (0, 20.0f, 0).getHeight(), 20.0f * velmor::getKitHeightCorrection (velmor::KitFace::sans), 1e-4f);
    // A read-out character is as wide as the design's monospaced face makes it: 0.47 of the height.
    EXPECT_NEAR (velmor::makeKitFont (2, 20.0f, 0).getStringWidthFloat ("0000000000") / 10.0f, 0.47f * 20.0f, 0.25f);
}

TEST (KitFonts, CoverLatinOneAndTheTypographicMarks)
{
    juce::String text;
    // The text holds the 95 printable ASCII characters, 94 characters from U+00A1 to U+00FF, and
    // two typographic marks, 191 in all.
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        text += juce::String::charToString (c);
    for (juce::juce_wchar c = 0xa1; c <= 0xff; ++c)
        if (c != 0xad) // soft hyphen has no visible glyph of its own
            text += juce::String::charToString (c);
    text += juce::String::charToString (0x2019);
    text += juce::String::charToString (0x2014);

    for (auto face : { velmor::KitFace::sans, velmor::KitFace::mono })
        for (bool bold : { false, true })
        {
            const auto typeface = velmor::getKitTypeface (face, bold);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (text, glyphs, offsets);
            // getGlyphPositions must return one glyph per character, which lets glyphs[i] be
            // matched to text[i] below.
            ASSERT_EQ (glyphs.size(), text.length());

            for (int i = 0; i < text.length(); ++i)
                if (text[i] != ' ' && text[i] != 0xa0)
                {
                    juce::Path outline;
                    typeface->getOutlineForGlyph (glyphs[i], outline);
                    EXPECT_FALSE (outline.isEmpty()) << "U+" << juce::String::toHexString ((int) text[i]).toStdString();
                }
        }
}

TEST (KitFonts, DesignFaceNamesResolveToTheEmbeddedFaces)
{
    // Pointer equality shows that the design family names resolve to the very same shared typeface
    // objects. Consolas bold maps to bold mono, Segoe UI maps to plain sans, and an unknown name
    // falls back to plain sans.
    EXPECT_EQ (velmor::resolveKitTypeface (juce::Font ("Consolas", 12.0f, juce::Font::bold)).get(),
               velmor::getKitTypeface (velmor::KitFace::mono, true).get());
    EXPECT_EQ (velmor::resolveKitTypeface (juce::Font ("Segoe UI", 12.0f, 0)).get(),
               velmor::getKitTypeface (velmor::KitFace::sans, false).get());
    EXPECT_EQ (velmor::resolveKitTypeface (juce::Font ("No Such Face", 12.0f, 0)).get(),
               velmor::getKitTypeface (velmor::KitFace::sans, false).get());
}

struct CaptionCase
{
    const char* caption;
    float width, height; // the key's bounds
    bool keepsAspect;    // service keys centre a 99:51 face; level-match keys stretch it
};

class CaptionsFit : public ::testing::TestWithParam<CaptionCase> {};

// Every caption is drawn at its natural width inside the key's text area: a
// long one is set a little smaller (never below 80 % of the key's caption
// size), none is squeezed or cut short. It also starts clear of the lamp by
// the fixed gap, whatever its length: the caption's first ink is measured in
// a painted key.
TEST_P (CaptionsFit, WithinTheKeysTextAreaClearOfTheLamp)
{
    velmor::test::ensureJuceGui();
    const auto c = GetParam();
    // Service keys use the centred 99:51 face, while level-match keys use the whole bounds as the
    // face.
    const auto face = c.keepsAspect ? velmor::PreBusServiceButton::getFaceArea (c.width, c.height)
                                    : juce::Rectangle<float> (0.0f, 0.0f, c.width, c.height);
    const auto area = velmor::getEngravedTextArea (face);
    // The reference caption size is 17/51 of the face height, so a 51-high face gives 17. The font
    // must not drop below 80 % of that.
    const auto keySize = velmor::makeKitFont (0, face.getHeight() * 17.0f / 51.0f, juce::Font::bold);
    const auto font = velmor::getEngravedTextFont (face, c.caption);
    EXPECT_LE (font.getStringWidthFloat (c.caption), (float) area.getWidth()) << c.caption << " in " << c.width << " x " << c.height;
    EXPECT_LE (font.getHeight(), (float) area.getHeight());
    EXPECT_GE (font.getHeight(), 0.8f * keySize.getHeight()) << c.caption;
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);

    // Paint lamp and caption, then find the caption's leftmost ivory pixel.
    const int w = (int) std::ceil (face.getRight()), h = (int) std::ceil (face.getBottom());
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        const juce::Point<float> offset { 0.0163f * face.getWidth(), 0.0035f * face.getHeight() };
        velmor::drawServiceLamp (g, face, true, false, offset);
        velmor::drawEngravedText (g, face, c.caption);
    }
    const auto lamp = velmor::getServiceLampArea (face, { 0.0163f * face.getWidth(), 0.0035f * face.getHeight() });
    int firstInk = w;
    // The scan starts 3 px right of the lamp, past the glow's 2.4 px reach. It stops at the first
    // column with any pixel above alpha 0x60, and w stands for "no ink found".
    for (int x = (int) lamp.getRight() + 3; x < w && firstInk == w; ++x)
        for (int y = (int) face.getY(); y < h; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0x60)
            {
                firstInk = x;
                break;
            }
    // The first ink must begin at least the caption gap fraction of the face width past the lamp,
    // with 1 px of slack for rounding.
    EXPECT_GE ((float) firstInk, lamp.getRight() + velmor::engravedCaptionGap * face.getWidth() - 1.0f)
        << c.caption << " in " << c.width << " x " << c.height;
}

// This gives 15 header key cases, 5 captions for each table entry, plus 23 cases at each of three
// scales, for 84 cases in total.
std::vector<CaptionCase> captionCases()
{
    std::vector<CaptionCase> cases;

    for (const auto& entry : velmor::getHeaderLayoutTable())
        for (const char* caption : { "ALIVE", "PRESET", "DOD UDUV", "OPTIONS", "HELP" })
            cases.push_back ({ caption, (float) entry.key (0).getWidth(), (float) entry.key (0).getHeight(), true });

    for (float s : { 1.0f, 4.0f / 3.0f, 5.0f / 3.0f })
    {
        for (const char* caption : { "ECO", "NORMAL", "HIGH" })
            cases.push_back ({ caption, 110 * s, 51 * s, true }); // channel-strip quality keys
        for (const char* caption : { "ECO", "NORMAL", "HIGH", "OFF", "SOFT", "DEEP", "S", "X", "XL", "RESET", "CLOSE" })
            cases.push_back ({ caption, 108 * s, 44 * s, true });
        cases.push_back ({ "INTRO", 110 * s, 30 * s, true });
        cases.push_back ({ "CONNECT", 135 * s, 44 * s, true });
        cases.push_back ({ "A/B", 110 * s, 44 * s, true });
        for (const char* caption : { "GAIN MATCH", "LEVEL MATCH", "MATCHING", "DONE", "NO SIGNAL", "LIMITED" })
            cases.push_back ({ caption, 130 * s, 44 * s, false });
    }

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Keys, CaptionsFit, ::testing::ValuesIn (captionCases()));

TEST (KitFonts, BrandingFitsTheProductNameArea)
{
    for (const auto& entry : velmor::getHeaderLayoutTable())
    {
        const float s = (float) entry.width / 1056.0f;
        const auto area = entry.productNameArea();
        // At each entry's scale, the bold word "BUS" must fit the area's width, and the credit
        // line must fit once reduced to 95 % of its measured width. The word's height must not
        // exceed the top part's rounded height by more than 1 px.
        EXPECT_LE (velmor::makeKitFont (0, 28.0f * s, juce::Font::bold).getStringWidthFloat ("BUS"), (float) area.getWidth());
        EXPECT_LE (velmor::makeKitFont (0, 11.5f * s, 0).getStringWidthFloat (velmor::headerCreditLine) * 0.95f, (float) area.getWidth());
        EXPECT_LE (velmor::makeKitFont (0, 28.0f * s, juce::Font::bold).getHeight(), (float) juce::roundToInt (29.0f * s) + 1.0f);
    }
}
} // namespace
