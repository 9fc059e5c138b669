#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** A metal service key: face picture, turquoise lamp, engraved caption. The
    face keeps the 99 : 51 aspect, centred in whatever bounds the key gets. */
class PreBusServiceButton : public juce::TextButton
{
public:
    PreBusServiceButton() = default;

    /** The key face picture; empty until the owner assigns one. */
    juce::Image face;

    /** The face rectangle inside bounds of the given size. */
    static juce::Rectangle<float> getFaceArea (float width, float height);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreBusServiceButton)
};
} // namespace velmor
