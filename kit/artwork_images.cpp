/*
 * Fetches a named editor picture from the binary resources by appending "_png" and decodes it
 * through the image cache; any failed lookup gives an empty image.
 */
#include "kit/artwork_images.h"

namespace velmor
{
juce::Image loadArtworkImage (NamedResourceLookup lookup, const juce::String& name)
{
    if (lookup == nullptr)
        return {};

    int size = 0;
    const auto resource = name + "_png";
    const char* data = lookup (resource.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

const char* artworkSizeName (int interfaceSize) noexcept
{
    switch (interfaceSize)
    {
        case 0: return "compact";
        case 1: return "large";
        // Every other value, negatives included, gives studio.
        default: return "studio";
    }
}
} // namespace velmor
