/*
 * Loads a named artwork picture through the kit's shared loader and this build's resources.
 */
#include "pre_artwork.h"

#include "velmor/kit/widgets/artwork_images.h"

#include "VelmorPreArtwork.h"

namespace velmor::pre
{
juce::Image loadPreArtwork (const juce::String& name)
{
    return loadArtworkImage (VelmorPreArtwork::getNamedResource, name);
}
} // namespace velmor::pre
