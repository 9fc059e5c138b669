#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::test
{
/** Brings up JUCE's message manager once for tests that build components. */
void ensureJuceGui();

/** Fraction 0..1 of the pixels in an area whose alpha is above the threshold. */
float coveredFraction (const juce::Image& image, juce::Rectangle<int> area, int alphaThreshold = 8);

/** Un-premultiplied colour of a pixel. */
juce::Colour pixel (const juce::Image& image, int x, int y);
} // namespace velmor::test
