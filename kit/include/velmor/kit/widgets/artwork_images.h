#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor
{
/** The lookup JUCE's binary-data targets generate (getNamedResource). */
using NamedResourceLookup = const char* (*) (const char* resourceNameUtf8, int& dataSizeInBytes);

/** A picture of an editor's build-time artwork by its name (the generator's
    name, without the "_png" of its resource), decoded once per process
    through juce::ImageCache. Empty when no such picture exists. */
juce::Image loadArtworkImage (NamedResourceLookup lookup, const juce::String& name);

/** The size-class name of the full-window pictures: "compact", "large",
    "studio" for InterfaceSize 0, 1, 2. */
const char* artworkSizeName (int interfaceSize) noexcept;

/** One full-window picture at the three interface sizes (its name followed
    by artworkSizeName), each decoded the first time it is asked for. An
    editor shows one size at a time, and decoding every size's pictures when
    it opened took most of its opening time. Message thread only. */
class ArtworkAtSizes
{
public:
    using Loader = juce::Image (*) (const juce::String& name);

    ArtworkAtSizes() = default; // no pictures
    ArtworkAtSizes (Loader loaderToUse, juce::String nameToUse);

    /** The picture for InterfaceSize 0, 1 or 2 (empty when there is none). */
    const juce::Image& operator[] (size_t interfaceSize) const;

private:
    Loader loader = nullptr;
    juce::String name;
    mutable std::array<juce::Image, 3> images;
    mutable std::array<bool, 3> loaded {};
};
} // namespace velmor
