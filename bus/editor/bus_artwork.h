#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::bus
{
/** A picture of the mix bus's build-time artwork by its name (without the
    "_png" of its resource), decoded once per process. Empty when no such
    picture exists. */
juce::Image loadBusArtwork (const juce::String& name);
} // namespace velmor::bus
