#pragma once

#include "velmor/kit/widgets/drawn_area_slider.h"

#include <functional>

namespace velmor
{
/** A slider whose double-click can be taken over by its owner (to return a
    control to its INIT state, which may span more than one parameter). */
class InitSlider : public DrawnAreaSlider
{
public:
    using DrawnAreaSlider::DrawnAreaSlider;

    /** Called on a double-click of an enabled slider; when empty the plain
        slider double-click (reset to its double-click value) applies. */
    std::function<void()> onDoubleClick;

    void mouseDoubleClick (const juce::MouseEvent& event) override;
};
} // namespace velmor
