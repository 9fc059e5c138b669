#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** What a control of an editor is, for the look-and-feel that draws it. The
    editor marks each control when it builds it; the look-and-feel draws by
    the mark, never by the control's name or caption (those belong to hover
    help, the tour and hosts, and may change without the drawing changing). */
enum class ControlFace
{
    none,          // drawn as JUCE draws it
    knob,          // a rotary knob at its place on the surface; index: which knob
    fader,         // a linear slider over a drawn track; index: which track
    optionKnob,    // a rotary knob of the options page, where its bounds put it
    serviceKey,    // a lamp key of the header (HELP, OPTIONS, ALIVE, ...)
    serviceMenu,   // the header's preset menu, drawn as a lamp key
    gainMatchKey, // the gain-match key with its lamp
    circuitKey,    // a circuit key; index: the circuit
    lowCutKey,     // the low cut's on/off switch
    slopeKey,      // a low-cut slope key; index: the slope
    choiceKey,     // a lit choice over the surface (CHARACTER, SWEET)
    meterViewKey   // the scoreboard's view key
};

/** Marks a control (and, for a knob, fader, circuit or slope key, which one). */
void setControlFace (juce::Component& control, ControlFace face, int index = 0);

/** The mark of a control; ControlFace::none when it has none. */
ControlFace getControlFace (const juce::Component& control);

/** The index that came with the mark (0 when none). */
int getControlFaceIndex (const juce::Component& control);
} // namespace velmor
