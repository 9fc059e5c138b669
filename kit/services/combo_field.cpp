/*
 * Paints the kit's combo-box field: a navy rounded box, a copper one-pixel outline inset by half a
 * pixel so the stroke stays inside the bounds, and a triangle filled in the caller's colour from
 * the three given points.
 */
#include "combo_field.h"

#include "velmor/kit/design/kit_colours.h"

namespace velmor
{
void drawComboField (juce::Graphics& g, float width, float height, juce::Colour arrowColour,
                     juce::Point<float> arrowLeft, juce::Point<float> arrowRight, juce::Point<float> arrowTip)
{
    g.setColour (juce::Colour (PreBusColours::navy));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);
    g.setColour (juce::Colour (PreBusColours::copper));
    g.drawRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, 4.0f, 1.0f);

    juce::Path arrow;
    arrow.addTriangle (arrowLeft, arrowRight, arrowTip);
    g.setColour (arrowColour);
    g.fillPath (arrow);
}
} // namespace velmor
