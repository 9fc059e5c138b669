#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::bus
{
/** A label that shows its text as 5 x 7 dot-matrix characters over a faint
    grid of unlit dots, like a console's status display. Text, justification
    (left or right) and text colour are the ordinary juce::Label ones; the text
    is drawn in capitals, and characters without a glyph leave a gap. */
class ConsoleMatrixLabel : public juce::Label
{
public:
    ConsoleMatrixLabel() = default;

    void paint (juce::Graphics& g) override;

    /** Where the dots of a text go in a label of this size. */
    struct Geometry
    {
        float pitch = 0.0f; // distance between neighbouring dots
        float dot = 0.0f;   // dot diameter
        float left = 0.0f;  // x of the first character's first column
        float top = 0.0f;   // y of the top row
    };

    static Geometry getGeometry (float width, float height, int characters, bool rightAligned);

    /** The core colour of a lit dot for a text colour. */
    static juce::Colour getLitColour (juce::Colour textColour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleMatrixLabel)
};
} // namespace velmor::bus
