#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmor
{
/** One 5 x 7 dot-matrix character: seven rows top to bottom; in each row bit 4
    is the leftmost dot and bit 0 the rightmost. */
struct MatrixGlyph
{
    std::array<std::uint8_t, 7> rows {};

    bool isBlank() const noexcept
    {
        for (auto r : rows)
            if (r != 0)
                return false;
        return true;
    }

    bool isLit (int row, int column) const noexcept
    {
        return row >= 0 && row < 7 && column >= 0 && column < 5 && (rows[(size_t) row] & (0x10 >> column)) != 0;
    }

    bool operator== (const MatrixGlyph&) const = default;
};

/** The glyph of a character: '-', '/', '0'-'9', ':' and 'A'-'Z'; anything
    else (lower case too, so callers upper-case first) is blank. Every byte
    value is safe to look up. */
MatrixGlyph getMatrixGlyph (char character) noexcept;

/** For wider characters: only the low 8 bits of the code take part. */
inline MatrixGlyph getMatrixGlyphForCode (juce::juce_wchar character) noexcept
{
    return getMatrixGlyph ((char) (std::uint8_t) (character & 0xff));
}
} // namespace velmor
