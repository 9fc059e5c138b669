#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** A look-and-feel that draws sliders smaller than their bounds (a knob in a
    tall component, a track with its cap and read-out) tells where it draws
    them, so that they answer the mouse only there. */
class DrawnAreaLook
{
public:
    virtual ~DrawnAreaLook() = default;

    /** The area the look draws the slider in, in the slider's own
        coordinates; an empty path for "all of its bounds". */
    virtual juce::Path getDrawnArea (juce::Slider& slider) = 0;
};

/** A slider that answers clicks only where it can be seen: inside the area its
    look draws (when the look is a DrawnAreaLook) and not where a later
    sibling, drawn over it, takes the click. Elsewhere in its bounds the click
    goes to whatever lies below, so a knob's empty corners never cover a key
    next to it. */
class DrawnAreaSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    bool hitTest (int x, int y) override;
};
} // namespace velmor
