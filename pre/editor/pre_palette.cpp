/*
 * Turns hexadecimal colour texts into ARGB values and builds the editor's four-colour palette
 * once, during static initialisation; get returns a reference to that single shared instance.
 */
#include "pre_palette.h"

namespace velmor::pre
{
juce::uint32 parsePaletteColour (const char* utf8Text) noexcept
{
    juce::uint32 value = 0;

    if (utf8Text == nullptr)
        return value;

    // Non-digits are skipped, so "1g2" yields 0x12; after eight digits, each further digit shifts
    // the earliest ones out of the 32 bits.
    for (auto* p = utf8Text; *p != 0; ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return value;
}

namespace
{
PrePalette makePalette()
{
    return { juce::Colour (parsePaletteColour ("ff070909")), juce::Colour (parsePaletteColour ("ff87939c")),
             juce::Colour (parsePaletteColour ("ffe8e4d9")), juce::Colour (parsePaletteColour ("ff4aded8")) };
}

// Parsed while the module loads.
const PrePalette palette = makePalette();
} // namespace

const PrePalette& PrePalette::get()
{
    return palette;
}
} // namespace velmor::pre
