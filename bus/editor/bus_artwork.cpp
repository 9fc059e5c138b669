#include "bus/editor/bus_artwork.h"

#include "kit/artwork_images.h"

#include "VelmorBusArtwork.h"

namespace velmor::bus
{
juce::Image loadBusArtwork (const juce::String& name)
{
    return loadArtworkImage (VelmorBusArtwork::getNamedResource, name);
}
} // namespace velmor::bus
