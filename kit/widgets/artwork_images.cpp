/*
 * Loads embedded PNG artwork by name through a lookup the caller supplies. ArtworkAtSizes fetches
 * one variant per interface size on first request by adding a size suffix to its base name.
 */
#include "velmor/kit/widgets/artwork_images.h"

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
        default: return "studio";
    }
}

ArtworkAtSizes::ArtworkAtSizes (Loader loaderToUse, juce::String nameToUse)
    : loader (loaderToUse), name (std::move (nameToUse))
{
}

const juce::Image& ArtworkAtSizes::operator[] (size_t interfaceSize) const
{
    // An index past the last slot uses the last one. A slot is marked loaded even when there is no
    // loader or the load gives an invalid image, so each slot is tried only once. With base name
    // knob, size 1 asks the loader for knoblarge.
    const auto k = juce::jmin (interfaceSize, images.size() - 1);
    if (! loaded[k])
    {
        if (loader != nullptr)
            images[k] = loader (name + artworkSizeName ((int) k));
        loaded[k] = true;
    }
    return images[k];
}
} // namespace velmor
