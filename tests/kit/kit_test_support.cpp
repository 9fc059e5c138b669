#include "kit_test_support.h"

namespace velmor::test
{
void ensureJuceGui()
{
    // The message manager lives until the process ends and is never torn
    // down: shutting JUCE down from a static destructor would run after the
    // singletons it deletes are gone.
    juce::MessageManager::getInstance();
}

float coveredFraction (const juce::Image& image, juce::Rectangle<int> area, int alphaThreshold)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0f;

    int covered = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
                ++covered;

    return (float) covered / (float) (area.getWidth() * area.getHeight());
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}
} // namespace velmor::test
