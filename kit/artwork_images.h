#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace velmor
