/*
 * Tags a component with a face kind and an index, stored as two named entries in its property set,
 * so any code that holds only the component can read them back.
 */
#include "velmor/kit/widgets/control_face.h"

namespace velmor
{
namespace
{
const juce::Identifier faceProperty ("velmorControlFace");
const juce::Identifier faceIndexProperty ("velmorControlFaceIndex");
} // namespace

void setControlFace (juce::Component& control, ControlFace face, int index)
{
    control.getProperties().set (faceProperty, static_cast<int> (face));
    control.getProperties().set (faceIndexProperty, index);
}

ControlFace getControlFace (const juce::Component& control)
{
    const auto& value = control.getProperties()[faceProperty];
    // A component never tagged reads as ControlFace::none, and its index then reads as 0.
    return value.isVoid() ? ControlFace::none : static_cast<ControlFace> (static_cast<int> (value));
}

int getControlFaceIndex (const juce::Component& control)
{
    return static_cast<int> (control.getProperties().getWithDefault (faceIndexProperty, 0));
}
} // namespace velmor
