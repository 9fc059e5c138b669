/*
 * Tests for MetalTintCache, which returns tinted copies of images for a chosen colour set and keys
 * them by the source's pixel data. It checks the colour each set gives a mid grey, in both RGB and
 * ARGB, and which pixels keep their colour. It checks that the default set returns the source
 * itself. It covers how entries are shared, kept and dropped as the set changes, the clamping of
 * the set number and the copying of single-channel images.
 */
#include "velmor/kit/widgets/metal_tint.h"

#include <gtest/gtest.h>

namespace
{
using velmor::MetalTintCache;

// Fills a w x h image of the given format with one colour. Every call allocates new pixel data,
// which the identity tests rely on.
juce::Image solid (juce::Image::PixelFormat format, juce::Colour colour, int w = 4, int h = 3)
{
    juce::Image image (format, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

struct GreyCase
{
    int colourSet;
    juce::uint8 r, g, b;
};

class GreyPixelTint : public ::testing::TestWithParam<GreyCase> {};

// A 0.4 grey pixel (byte 102) has weight 1 and shade 1 - 0.4 / 0.65.
TEST_P (GreyPixelTint, TakesTheColourSetsGainsAndLift)
{
    const auto c = GetParam();
    // Each format gets a fresh cache, so one format's entry cannot serve the other. Both must
    // yield the same bytes and keep their own format.
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        MetalTintCache cache;
        cache.setColourSet (c.colourSet);
        const auto source = solid (format, juce::Colour (102, 102, 102));
        const auto tinted = cache.getTinted (source);
        const auto p = tinted.getPixelAt (1, 1);
        EXPECT_EQ (p.getRed(), c.r) << "colour set " << c.colourSet;
        EXPECT_EQ (p.getGreen(), c.g) << "colour set " << c.colourSet;
        EXPECT_EQ (p.getBlue(), c.b) << "colour set " << c.colourSet;
        EXPECT_EQ (tinted.getFormat(), format);
    }
}

// The copper bytes for set 1 are the same ones AHandedOutCopyStaysValidWhileTheCacheGrows expects
// from its copy.
INSTANTIATE_TEST_SUITE_P (ColourSets, GreyPixelTint,
                          ::testing::Values (GreyCase { 1, 133, 91, 71 },    // Copper: about (0.52, 0.36, 0.28)
                                             GreyCase { 2, 112, 102, 71 },   // Bronze
                                             GreyCase { 3, 133, 125, 106 },  // Champagne
                                             GreyCase { 4, 106, 120, 134 })); // Silver

class UntouchedPixels : public ::testing::TestWithParam<int> {};

TEST_P (UntouchedPixels, SaturatedWhiteBlackAndBrightPixelsKeepTheirColour)
{
    MetalTintCache cache;
    cache.setColourSet (GetParam());

    // 166 lies just above 0.65 x 255 = 165.75, where the shade from the grey test's formula falls
    // to zero.
    for (auto colour : { juce::Colour (0xff4aded8), juce::Colour (0xffeeb770), juce::Colour (0xffff3b30), juce::Colours::white,
                         juce::Colours::black, juce::Colour (166, 166, 166), juce::Colour (6, 6, 6) })
    {
        const auto source = solid (juce::Image::ARGB, colour);
        EXPECT_EQ (cache.getTinted (source).getPixelAt (0, 0), colour) << colour.toDisplayString (true).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P (ColourSets, UntouchedPixels, ::testing::Values (1, 2, 3, 4));

TEST (MetalTint, OriginalHandsBackTheSourceItself)
{
    MetalTintCache cache;
    const auto source = solid (juce::Image::RGB, juce::Colour (102, 102, 102));
    // Before any set is chosen, the cache returns the source's own pixel data and stores no entry;
    // an invalid image comes back invalid.
    EXPECT_EQ (cache.getTinted (source).getPixelData(), source.getPixelData());
    EXPECT_EQ (cache.getNumEntries(), 0u);
    EXPECT_FALSE (cache.getTinted ({}).isValid());
}

TEST (MetalTint, AlphaIsKeptAndTransparentPixelsStayTransparent)
{
    MetalTintCache cache;
    cache.setColourSet (1);
    juce::Image source (juce::Image::ARGB, 2, 1, true);
    // Only pixel (0, 0) is set; pixel (1, 0) keeps alpha 0 from the cleared image.
    source.setPixelAt (0, 0, juce::Colour ((juce::uint8) 102, 102, 102, (juce::uint8) 128));

    const auto tinted = cache.getTinted (source);
    EXPECT_EQ (tinted.getPixelAt (1, 0).getAlpha(), 0);
    const auto semi = tinted.getPixelAt (0, 0);
    EXPECT_EQ (semi.getAlpha(), 128);
    // Red above green above blue keeps set 1's copper ordering, even at half alpha.
    EXPECT_GT (semi.getRed(), semi.getGreen());
    EXPECT_GT (semi.getGreen(), semi.getBlue());
}

TEST (MetalTint, EntriesFollowPixelDataIdentityNotContent)
{
    MetalTintCache cache;
    cache.setColourSet (2);
    const auto a = solid (juce::Image::RGB, juce::Colour (90, 90, 90));
    // Copying a juce::Image shares its pixel data, so sameData hits the entry made for a.
    // equalContent has data of its own and gets a second entry.
    const auto sameData = a;
    const auto equalContent = solid (juce::Image::RGB, juce::Colour (90, 90, 90));

    const auto first = cache.getTinted (a);
    EXPECT_EQ (cache.getTinted (sameData).getPixelData(), first.getPixelData());
    EXPECT_EQ (cache.getNumEntries(), 1u);
    EXPECT_NE (cache.getTinted (equalContent).getPixelData(), first.getPixelData());
    EXPECT_EQ (cache.getNumEntries(), 2u);
}

TEST (MetalTint, AHandedOutCopyStaysValidWhileTheCacheGrows)
{
    MetalTintCache cache;
    cache.setColourSet (1);
    const auto source = solid (juce::Image::ARGB, juce::Colour (102, 102, 102));
    const auto copy = cache.getTinted (source);

    std::vector<juce::Image> others;
    // Sixty-four more sources, each with new data, grow the cache after copy has been handed out.
    for (int i = 0; i < 64; ++i)
    {
        others.push_back (solid (juce::Image::ARGB, juce::Colour (100, 100, 100)));
        cache.getTinted (others.back());
    }

    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (copy.getPixelAt (0, 0), juce::Colour (133, 91, 71));
    EXPECT_EQ (cache.getTinted (source).getPixelData(), copy.getPixelData());

    // Even a cleared cache leaves the caller's handle intact.
    cache.setColourSet (4);
    // Set 4 dropped the cache's entries, but copy holds its own reference and still reads copper.
    EXPECT_EQ (copy.getPixelAt (0, 0), juce::Colour (133, 91, 71));
}

TEST (MetalTint, ChangingTheSetDropsCopiesAndTheSameSetKeepsThem)
{
    MetalTintCache cache;
    const auto source = solid (juce::Image::RGB, juce::Colour (102, 102, 102));
    // setColourSet returns true only when the set actually changes; repeating set 1 returns false
    // and keeps the entry.
    EXPECT_TRUE (cache.setColourSet (1));
    const auto copper = cache.getTinted (source);
    EXPECT_FALSE (cache.setColourSet (1));
    EXPECT_EQ (cache.getNumEntries(), 1u);

    EXPECT_TRUE (cache.setColourSet (4));
    EXPECT_EQ (cache.getNumEntries(), 0u);
    EXPECT_EQ (cache.getTinted (source).getPixelAt (0, 0), juce::Colour (106, 120, 134));

    cache.setColourSet (1);
    const auto rebuilt = cache.getTinted (source);
    // Back on set 1 the copy is built again: new pixel data with the same colour as the first.
    EXPECT_NE (rebuilt.getPixelData(), copper.getPixelData());
    EXPECT_EQ (rebuilt.getPixelAt (0, 0), copper.getPixelAt (0, 0));
}

TEST (MetalTint, ColourSetIsClampedToTheTable)
{
    MetalTintCache cache;
    // Out-of-range set numbers are clamped into 0..4, not rejected.
    cache.setColourSet (9);
    EXPECT_EQ (cache.getColourSet(), 4);
    cache.setColourSet (-3);
    EXPECT_EQ (cache.getColourSet(), 0);
    EXPECT_STREQ (velmor::colourSetNames[3], "Champagne");
}

TEST (MetalTint, SingleChannelImagesAreCopiedUnchanged)
{
    MetalTintCache cache;
    cache.setColourSet (1);
    const auto mask = solid (juce::Image::SingleChannel, juce::Colours::white.withAlpha ((juce::uint8) 100));
    const auto tinted = cache.getTinted (mask);
    // A single-channel mask is still copied, with its own data and the same alpha.
    EXPECT_NE (tinted.getPixelData(), mask.getPixelData());
    EXPECT_EQ (tinted.getPixelAt (0, 0).getAlpha(), mask.getPixelAt (0, 0).getAlpha());
}
} // namespace
