#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor
{
/** Lamp (when lit) and hover rim (when highlighted) of a metal key face. */
void drawServiceLamp (juce::Graphics& g, juce::Rectangle<float> face, bool lit, bool highlighted,
                      juce::Point<float> lampOffset);

/** A key's caption, ivory, on one line in the face's text area: centred,
    set smaller when it is too long for the area, never squeezed. */
void drawEngravedText (juce::Graphics& g, juce::Rectangle<float> face, const juce::String& caption);

/** Product word and the credit line in the header's product-name area. */
void drawHeaderBranding (juce::Graphics& g, int editorWidth, const juce::String& productWord);

/** The text area of a key face that drawEngravedText fits the caption into:
    it begins a fixed gap (a share of the face width) right of the lamp. */
juce::Rectangle<int> getEngravedTextArea (juce::Rectangle<float> face);

/** The font a caption is drawn in on that face: the key's caption size, or
    smaller so that a long caption fits the text area at its natural width. */
juce::Font getEngravedTextFont (juce::Rectangle<float> face, const juce::String& caption);

/** Gap between a key's lamp and its caption area, as a share of the face width. */
inline constexpr float engravedCaptionGap = 0.045f;

/** The lamp rectangle drawServiceLamp fills for a lit key. */
juce::Rectangle<float> getServiceLampArea (juce::Rectangle<float> face, juce::Point<float> lampOffset);

/** The credit line under the product word. */
inline const char* const headerCreditLine = "by Corvin Velmor";
} // namespace velmor
