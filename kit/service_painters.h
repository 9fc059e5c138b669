#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor
{
/** Lamp (when lit) and hover rim (when highlighted) of a metal key face. */
void drawServiceLamp (juce::Graphics& g, juce::Rectangle<float> face, bool lit, bool highlighted,
                      juce::Point<float> lampOffset);

/** A key's caption, ivory, fitted on one line into the face's text area. */
void drawEngravedText (juce::Graphics& g, juce::Rectangle<float> face, const juce::String& caption);

/** Product word and the credit line in the header's product-name area. */
void drawHeaderBranding (juce::Graphics& g, int editorWidth, const juce::String& productWord);

/** The text area of a key face that drawEngravedText fits the caption into. */
juce::Rectangle<int> getEngravedTextArea (juce::Rectangle<float> face);

/** The lamp rectangle drawServiceLamp fills for a lit key. */
juce::Rectangle<float> getServiceLampArea (juce::Rectangle<float> face, juce::Point<float> lampOffset);

/** The credit line under the product word. */
inline const char* const headerCreditLine = "by Corvin Velmor";
} // namespace velmor
