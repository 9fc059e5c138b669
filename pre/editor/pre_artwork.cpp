#include "pre/editor/pre_artwork.h"

#include "VelmorPreArtwork.h"

namespace velmor::pre
{
juce::Image loadPreArtwork (const juce::String& name)
{
    int size = 0;
    const auto resource = name + "_png";
    const char* data = VelmorPreArtwork::getNamedResource (resource.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

const char* preArtworkSizeName (int interfaceSize) noexcept
{
    switch (interfaceSize)
    {
        case 0: return "compact";
        case 1: return "large";
        default: return "studio";
    }
}
} // namespace velmor::pre
