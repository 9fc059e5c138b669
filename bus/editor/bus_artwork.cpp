/*
 * Looks up a named picture in the bus artwork resources through the shared loader.
 */
#include "bus_artwork.h"

#include "velmor/kit/widgets/artwork_images.h"

#include "VelmorBusArtwork.h"

namespace velmor::bus
{
juce::Image loadBusArtwork (const juce::String& name)
{
    return loadArtworkImage (VelmorBusArtwork::getNamedResource, name);
}
} // namespace velmor::bus
