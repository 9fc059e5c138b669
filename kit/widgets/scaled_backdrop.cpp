/*
 * Caches a background painted at the display's physical pixel density and redraws it on each paint
 * until its size, scale or content key changes. The painter works in logical units. clear drops
 * the image, so the next draw rebuilds it.
 */
#include "velmor/kit/widgets/scaled_backdrop.h"

namespace velmor
{
void ScaledBackdrop::draw (juce::Graphics& g, int width, int height, juce::int64 contentKey, const Painter& paintBackground)
{
    if (width <= 0 || height <= 0)
        return;

    // The device scale is clamped to 0.25..8.
    const float scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! image.isValid() || width != builtWidth || height != builtHeight || scale != builtScale || contentKey != builtKey)
    {
        // At scale 2, a 300 × 200 area becomes a 600 × 400 image, and the transform scales logical
        // drawing up by 2. Each side is at least one pixel.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) width * scale)),
                             juce::jmax (1, juce::roundToInt ((float) height * scale)), true);
        {
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) width,
                                                           (float) image.getHeight() / (float) height));
            if (paintBackground)
                paintBackground (ig, width, height);
        }
        builtWidth = width;
        builtHeight = height;
        builtScale = scale;
        builtKey = contentKey;
        ++builds;
    }

    // At scale 1 the image is drawn as it is; otherwise it is stretched over the logical area.
    if (image.getWidth() == width && image.getHeight() == height)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImage (image, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
}

void ScaledBackdrop::clear()
{
    image = {};
}
} // namespace velmor
