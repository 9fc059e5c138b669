#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>
#include <vector>

namespace velmor
{
/** Metal colour set, 0..4: Original, Copper, Bronze, Champagne, Silver.
    Combo item id = value + 1. */
using ColourSet = int;

constexpr int numColourSets = 5;

/** Channel gains and the shadow lift of one colour set. */
struct ColourSetTint
{
    float redGain;
    float greenGain;
    float blueGain;
    float shadowLift;
};

inline constexpr std::array<ColourSetTint, numColourSets> colourSetTints {{
    { 1.00f, 1.00f, 1.00f, 0.000f }, // Original
    { 1.28f, 0.88f, 0.68f, 0.018f }, // Copper
    { 1.10f, 1.00f, 0.70f, 0.000f }, // Bronze
    { 1.12f, 1.05f, 0.89f, 0.170f }, // Champagne
    { 0.92f, 1.04f, 1.16f, 0.140f }, // Silver
}};

/** Combo texts of the colour sets, by value. */
inline constexpr std::array<const char*, numColourSets> colourSetNames { "Original", "Copper", "Bronze", "Champagne", "Silver" };

/** Recolours one pixel colour (un-premultiplied channels 0..1) for a colour set:
    only near-grey, mid-dark tones take the tint. Returns the input unchanged
    outside that range. */
juce::Colour tintMetalColour (juce::Colour colour, const ColourSetTint& tint);

/** Recoloured copies of the editors' metal images for the current colour set,
    each built once on first use. One per editor; message thread only. */
class MetalTintCache
{
public:
    MetalTintCache() = default;

    /** The image to draw: the source itself under "Original" or for a null
        source, otherwise its recoloured copy. Returned as a handle by value, so
        a later call that adds an entry cannot leave the caller holding a
        dangling reference. */
    juce::Image getTinted (const juce::Image& source);

    /** Clamps to 0..4; a different set drops every copy (they are rebuilt on
        demand), the same set keeps them. Returns whether the set changed. */
    bool setColourSet (int newColourSet);

    int getColourSet() const noexcept { return colourSet; }
    size_t getNumEntries() const noexcept { return entries.size(); }

    /** Drops every copy. */
    void clear() { entries.clear(); }

    /** A deep copy of the source with its metal recoloured (the work behind
        getTinted, usable without a cache, e.g. for previews). */
    static juce::Image makeTintedCopy (const juce::Image& source, const ColourSetTint& tint);

private:
    int colourSet = 0;
    std::vector<std::pair<juce::Image, juce::Image>> entries; // (source, tinted), order of creation
};
} // namespace velmor
