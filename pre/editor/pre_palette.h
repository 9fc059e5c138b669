#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::pre
{
/** The channel-strip editor's own colours, parsed once when the module
    loads and read-only afterwards. */
struct PrePalette
{
    juce::Colour ink, steel, ivory, turquoise;

    static const PrePalette& get();
};

/** ARGB from a hexadecimal text such as "ff4aded8": every hexadecimal digit
    shifts the value left by four bits and adds itself; any other character
    is skipped. */
juce::uint32 parsePaletteColour (const char* utf8Text) noexcept;
} // namespace velmor::pre
