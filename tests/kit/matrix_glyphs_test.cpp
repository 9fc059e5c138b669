/*
 * Tests for the dot-matrix glyph table, where each glyph is seven rows whose low five bits hold
 * its dots. A parameterized suite compares chosen characters with their expected rows. A sweep
 * over every char value checks that only the covered characters have dots and that no row sets a
 * higher bit. The last two tests check a distinguishing dot, and the lookup that takes a wider
 * code by its low byte.
 */
#include "kit/matrix_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using velmor::getMatrixGlyph;
using velmor::MatrixGlyph;

// One character with its seven expected rows; an empty rows list stands for a blank glyph.
struct GlyphCase
{
    char character;
    std::array<std::uint8_t, 7> rows;
};

class GlyphRows : public ::testing::TestWithParam<GlyphCase> {};

TEST_P (GlyphRows, MatchTheTable)
{
    EXPECT_EQ (getMatrixGlyph (GetParam().character).rows, GetParam().rows) << GetParam().character;
}

// Lower case, space, full stop and underscore are outside the table, so their rows must all be
// zero.
INSTANTIATE_TEST_SUITE_P (Characters, GlyphRows,
                          ::testing::Values (GlyphCase { '-', { 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00 } },
                                             GlyphCase { '/', { 0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10 } },
                                             GlyphCase { '0', { 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E } },
                                             GlyphCase { '1', { 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E } },
                                             GlyphCase { '4', { 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02 } },
                                             GlyphCase { ':', { 0x00, 0x04, 0x04, 0x00, 0x04, 0x04, 0x00 } },
                                             GlyphCase { 'A', { 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } },
                                             GlyphCase { 'G', { 0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F } },
                                             GlyphCase { 'I', { 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1F } },
                                             GlyphCase { 'J', { 0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C } },
                                             GlyphCase { 'M', { 0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11 } },
                                             GlyphCase { 'O', { 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } },
                                             GlyphCase { 'Q', { 0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D } },
                                             GlyphCase { 'S', { 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E } },
                                             GlyphCase { 'W', { 0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11 } },
                                             GlyphCase { 'Z', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F } },
                                             GlyphCase { 'a', {} }, GlyphCase { ' ', {} }, GlyphCase { '.', {} },
                                             GlyphCase { '_', {} }));

TEST (MatrixGlyphs, ExactlyTheThirtyNineCharactersHaveDots)
{
    // Two signs, ten digits, the colon and 26 letters make the 39 characters.
    const std::string covered = "-/0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int lit = 0;

    // Every byte value, including those a signed char holds as negatives, is
    // looked up without leaving the table.
    for (int code = -128; code < 256; ++code)
    {
        // Where char is signed, -128..-1 and 128..255 cast to the same char values, so those
        // glyphs are looked up twice.
        const auto glyph = getMatrixGlyph ((char) code);
        const auto byte = (unsigned char) code;

        for (auto row : glyph.rows)
            EXPECT_EQ (row & 0xe0, 0) << code;

        if (code >= 0)
        {
            // Bytes 128..255 never occur in the covered string, so those glyphs must be blank as
            // well.
            EXPECT_EQ (! glyph.isBlank(), covered.find ((char) byte) != std::string::npos) << code;
            // Only codes 0..255 are counted, so each lit glyph adds one to the total.
            lit += glyph.isBlank() ? 0 : 1;
        }
        else
        {
            EXPECT_TRUE (glyph.isBlank()) << code;
        }
    }

    EXPECT_EQ (lit, 39);
}

TEST (MatrixGlyphs, ZeroIsSlashedAndDiffersFromO)
{
    EXPECT_NE (getMatrixGlyph ('0'), getMatrixGlyph ('O'));
    // Row 3, column 2 is a dot that 0 has and O lacks.
    EXPECT_TRUE (getMatrixGlyph ('0').isLit (3, 2));
    EXPECT_FALSE (getMatrixGlyph ('O').isLit (3, 2));
    EXPECT_TRUE (getMatrixGlyph ('0').isLit (0, 1));  // 0E: .###.
    EXPECT_FALSE (getMatrixGlyph ('0').isLit (0, 0));
}

TEST (MatrixGlyphs, WideCharactersUseTheirLowByte)
{
    // 0x141 keeps the low byte 0x41, the ASCII code of 'A'.
    EXPECT_EQ (velmor::getMatrixGlyphForCode (0x141), getMatrixGlyph ('A'));
    EXPECT_EQ (velmor::getMatrixGlyphForCode (0x2d), getMatrixGlyph ('-'));
    EXPECT_TRUE (velmor::getMatrixGlyphForCode (0x2014).isBlank()); // low byte 0x14
}
} // namespace
