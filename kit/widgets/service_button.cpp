/*
 * Paints a service key as a face image fitted at a 99 by 51 aspect ratio, with the engraved
 * caption beside a lamp that is lit by the toggle state or while the key is pressed.
 */
#include "velmor/kit/widgets/service_button.h"

#include "velmor/kit/widgets/service_painters.h"

namespace velmor
{
juce::Rectangle<float> PreBusServiceButton::getFaceArea (float width, float height)
{
    // Uses the largest scale that fits both sides and centres the face: a 198 × 51 button gives s
    // = 1 and the face {49.5, 0, 99, 51}.
    const float s = juce::jmin (height / 51.0f, width / 99.0f);
    return { width / 2.0f - 49.5f * s, height / 2.0f - 25.5f * s, 99.0f * s, 51.0f * s };
}

void PreBusServiceButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto faceArea = getFaceArea ((float) getWidth(), (float) getHeight());

    // The face image is skipped when no part of the button is in the clip.
    if (face.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImage (face, faceArea, juce::RectanglePlacement::stretchToFit);

    const bool lit = getToggleState() || shouldDrawButtonAsDown;
    drawServiceLamp (g, faceArea, lit, shouldDrawButtonAsHighlighted,
                     { 0.0163f * faceArea.getWidth(), 0.0035f * faceArea.getHeight() });
    drawEngravedText (g, faceArea, getButtonText());
}
} // namespace velmor
