#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::pre
{
/** A picture of the channel strip's build-time artwork by its name (the
    generator's name, without the "_png" of its resource), decoded once per
    process through juce::ImageCache. Empty when no such picture exists. */
juce::Image loadPreArtwork (const juce::String& name);
} // namespace velmor::pre
