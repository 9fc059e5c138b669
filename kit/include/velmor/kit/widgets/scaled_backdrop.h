#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace velmor
{
/** An editor's still background (page picture, header overlay, colour set)
    drawn once into an image of the window's own pixels and then only copied:
    the large artwork is resampled once per size, colour set and page, never
    per frame. Message thread. */
class ScaledBackdrop
{
public:
    /** Paints the full background into a graphics context of width x height
        (design-independent: the same call the editor would make directly). */
    using Painter = std::function<void (juce::Graphics&, int width, int height)>;

    /** Draws the backdrop over (0, 0, width, height). The cached image is
        rebuilt when the size, the display's pixel scale or the content key
        (whatever else the picture depends on) differs from the last build. */
    void draw (juce::Graphics& g, int width, int height, juce::int64 contentKey, const Painter& paintBackground);

    /** Forgets the cached image. */
    void clear();

    /** How often the image has been built (for tests and benchmarks). */
    int getBuildCount() const noexcept { return builds; }

private:
    juce::Image image;
    int builtWidth = 0, builtHeight = 0;
    float builtScale = 0.0f;
    juce::int64 builtKey = 0;
    int builds = 0;
};
} // namespace velmor
