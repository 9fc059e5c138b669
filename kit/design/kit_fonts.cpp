#include "velmor/kit/design/kit_fonts.h"

#include "VelmorKitFonts.h"

namespace velmor
{
namespace
{
    struct KitTypefaces
    {
        juce::Typeface::Ptr faces[2][2]; // [mono][bold]

        KitTypefaces()
        {
            faces[0][0] = load (VelmorKitFonts::LiberationSansRegular_ttf, VelmorKitFonts::LiberationSansRegular_ttfSize);
            faces[0][1] = load (VelmorKitFonts::LiberationSansBold_ttf, VelmorKitFonts::LiberationSansBold_ttfSize);
            faces[1][0] = load (VelmorKitFonts::LiberationMonoRegular_ttf, VelmorKitFonts::LiberationMonoRegular_ttfSize);
            faces[1][1] = load (VelmorKitFonts::LiberationMonoBold_ttf, VelmorKitFonts::LiberationMonoBold_ttfSize);
        }

        static juce::Typeface::Ptr load (const char* data, int size)
        {
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    };

    const KitTypefaces& kitTypefaces()
    {
        static const KitTypefaces typefaces; // thread-safe one-time creation
        return typefaces;
    }
} // namespace

juce::Typeface::Ptr getKitTypeface (KitFace face, bool bold)
{
    return kitTypefaces().faces[face == KitFace::mono ? 1 : 0][bold ? 1 : 0];
}

float getKitHeightCorrection (KitFace face)
{
    // JUCE sizes a face by ascent + descent, and the design faces spend more
    // of that height on line gaps than the embedded ones. The monospaced face
    // is scaled to the same advance per character as the design's read-out
    // face (0.470 h against 0.530 h), so read-outs fit their boxes column for
    // column. The sans face has wider capitals than the design's: it is set
    // about 7 % below equal em size, so the longest key caption ("DOD UDUV"
    // on a 99 x 51 key) still fits its text area without truncation, while
    // capitals stay within 5 % of the design's height.
    return face == KitFace::mono ? 0.886f : 0.78f;
}

juce::Font makeKitFont (int face, float height, int styleFlags)
{
    const auto kitFace = face == 2 ? KitFace::mono : KitFace::sans;
    const bool bold = (styleFlags & juce::Font::bold) != 0;

    juce::Font font (getKitTypeface (kitFace, bold));
    font.setHeight (juce::jmax (0.0f, height) * getKitHeightCorrection (kitFace));

    if ((styleFlags & juce::Font::underlined) != 0)
        font.setUnderline (true);

    return font;
}

juce::Typeface::Ptr resolveKitTypeface (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const bool mono = name.equalsIgnoreCase ("Consolas")
                   || name == juce::Font::getDefaultMonospacedFontName();
    return getKitTypeface (mono ? KitFace::mono : KitFace::sans, font.isBold());
}
} // namespace velmor
