#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor
{
/** Which embedded face a kit font uses. The design was set in a humanist sans
    ("Segoe UI") and a monospaced read-out face ("Consolas"); neither exists off
    Windows, so both are replaced by embedded faces of matching extent. */
enum class KitFace
{
    sans,
    mono
};

/** The embedded typeface for a face and weight; created once, shared by all
    instances in the process. Never null. */
juce::Typeface::Ptr getKitTypeface (KitFace face, bool bold);

/** Factor applied to a design height so that the embedded face covers the
    same extent as the face the layout was drawn for. */
float getKitHeightCorrection (KitFace face);

/** The kit font: face 2 is the monospaced face, every other value the sans
    face; height in editor pixels as the layout gives it for the original face;
    style flags as juce::Font::FontStyleFlags (bold and underline are honoured,
    italic has no embedded face and is drawn upright). */
juce::Font makeKitFont (int face, float height, int styleFlags);

/** Maps a font that names a design face ("Segoe UI", "Consolas", or JUCE's
    default sans/mono names) onto the embedded typeface, for look-and-feels'
    getTypefaceForFont overrides. Unknown names get the sans face too, so no
    text ever disappears for lack of a system font. */
juce::Typeface::Ptr resolveKitTypeface (const juce::Font& font);
} // namespace velmor
