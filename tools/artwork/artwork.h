#pragma once

#include <juce_graphics/juce_graphics.h>

/*  Every picture of both editors, drawn from code. Sizes are fixed by the
    editors' image tables; positions inside the full-window pictures come from
    velmor/kit/design/design_geometry.h. */

namespace velmor::artwork
{
// Parts shared by both editors.
juce::Image makeMeterLed (int colour); // 0 off, 1 green, 2 amber, 3 red; 42 x 36
juce::Image makeSignature();           // 569 x 626, only its alpha matters
juce::Image makeServiceFace();         // 396 x 204
juce::Image makeKnobBody (int size, bool large);
juce::Image makeKnobPointer (int size, bool large);

// Channel-strip controls.
juce::Image makeSliderCap (bool mix);                // 216 x 246
juce::Image makeLitTrack (int width);                // width x 32
juce::Image makeValueHousing();                      // 325 x 115
juce::Image makeLowCutSwitch (bool on);              // 118 x 122
juce::Image makeSlopeSwitch (int slope, bool on);    // 101 x 97
juce::Image makeCircuitKey (int circuit, bool on);   // 246 x 205

// Full-window pictures at twice the window size of InterfaceSize 0..2.
juce::Image makePreSurface (int sizeIndex);
juce::Image makePreDetailsSurface (int sizeIndex);
juce::Image makeHeaderOverlay (int sizeIndex, bool bus);
juce::Image makeBusSurface (int sizeIndex);
juce::Image makeBusOptionsBay(); // studio size, used at every size

/** Draws a raised metal key face into an area of a picture (the service key,
    header keys, the mix bus's selector keys). With a caption it is engraved
    into the face; with a lamp well the lamp's socket is cut where the kit's
    lamp painter lights it. */
void drawKeyFace (juce::Graphics& g, juce::Rectangle<float> face, float scale, unsigned seed,
                  const juce::String& caption, bool lampWell, bool topSlot = false);
} // namespace velmor::artwork
