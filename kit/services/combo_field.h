#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor
{
/** The kit's combo-box field: a navy rounded box (corner 4) with a copper
    outline and a filled drop-down triangle in the given colour. */
void drawComboField (juce::Graphics& g, float width, float height, juce::Colour arrowColour,
                     juce::Point<float> arrowLeft, juce::Point<float> arrowRight, juce::Point<float> arrowTip);
} // namespace velmor
