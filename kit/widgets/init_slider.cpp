#include "velmor/kit/widgets/init_slider.h"

namespace velmor
{
void InitSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // isEnabled() is false as well when any parent is disabled.
    if (! isEnabled())
        return;

    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }

    DrawnAreaSlider::mouseDoubleClick (event);
}
} // namespace velmor
