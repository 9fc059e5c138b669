#include "pre/editor/pre_artwork.h"

#include "kit/artwork_images.h"

#include "VelmorPreArtwork.h"

namespace velmor::pre
{
juce::Image loadPreArtwork (const juce::String& name)
{
    return loadArtworkImage (VelmorPreArtwork::getNamedResource, name);
}
} // namespace velmor::pre
