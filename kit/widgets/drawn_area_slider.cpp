/*
 * Narrows a slider's clickable region to what its look-and-feel actually draws, and gives up
 * clicks to visible siblings stacked above it.
 */
#include "velmor/kit/widgets/drawn_area_slider.h"

namespace velmor
{
bool DrawnAreaSlider::hitTest (int x, int y)
{
    if (! juce::Slider::hitTest (x, y))
        return false;

    if (auto* look = dynamic_cast<DrawnAreaLook*> (&getLookAndFeel()))
    {
        const auto area = look->getDrawnArea (*this);
        // Tests the pixel centre. An empty drawn area applies no restriction, so the whole slider
        // stays clickable.
        if (! area.isEmpty() && ! area.contains ((float) x + 0.5f, (float) y + 0.5f))
            return false;
    }

    // A sibling above this slider that takes the click there is drawn over it.
    if (auto* parent = getParentComponent())
    {
        const auto inParent = getPosition() + juce::Point<int> (x, y);
        // Later children lie above earlier ones, so only siblings after this one are checked. Each
        // sibling is tested with the point moved into its own coordinates.
        for (int i = parent->getIndexOfChildComponent (this) + 1; i < parent->getNumChildComponents(); ++i)
        {
            auto* sibling = parent->getChildComponent (i);
            if (sibling->isVisible() && sibling->getBounds().contains (inParent)
                && sibling->hitTest (inParent.x - sibling->getX(), inParent.y - sibling->getY()))
                return false;
        }
    }
    return true;
}
} // namespace velmor
