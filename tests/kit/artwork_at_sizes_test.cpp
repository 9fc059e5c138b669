/*
 * Checks that ArtworkAtSizes asks its loader for a size's image only on first use, caches it,
 * treats any index past the largest as the largest, and gives empty images without a loader.
 * recordingLoader logs every name asked for, so the tests can count decodes.
 */
#include "velmor/kit/widgets/artwork_images.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<juce::String> requested;

juce::Image recordingLoader (const juce::String& name)
{
    requested.push_back (name);
    return juce::Image (juce::Image::ARGB, 4, 2, true);
}

TEST (ArtworkAtSizes, DecodesEachSizeOnlyWhenFirstAskedForAndOnlyOnce)
{
    // requested is shared by every test in this file, so it starts empty here.
    requested.clear();
    const velmor::ArtworkAtSizes surface (recordingLoader, "surface");
    EXPECT_TRUE (requested.empty()) << "nothing is decoded before it is drawn";

    const auto& large = surface[1];
    EXPECT_TRUE (large.isValid());
    EXPECT_EQ (requested, std::vector<juce::String> { "surfacelarge" });

    EXPECT_EQ (surface[1], large);
    EXPECT_EQ (surface[0].getWidth(), 4);
    EXPECT_EQ (surface[2].getWidth(), 4);
    // Indexes 0, 1 and 2 append compact, large and studio to the base name.
    EXPECT_EQ (requested, (std::vector<juce::String> { "surfacelarge", "surfacecompact", "surfacestudio" }));

    // A size beyond the largest is the largest, and decodes nothing again.
    EXPECT_EQ (surface[7], surface[2]);
    EXPECT_EQ (requested.size(), 3u);
}

TEST (ArtworkAtSizes, WithoutALoaderEverySizeIsEmpty)
{
    const velmor::ArtworkAtSizes none;
    for (size_t k = 0; k < 3; ++k)
        EXPECT_FALSE (none[k].isValid());
}
} // namespace
