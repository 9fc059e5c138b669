#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmor
{
/** One entry of the header layout table: the rectangles of the header at one
    of the three design widths, in editor pixels at that width. */
struct HeaderLayout
{
    int width = 0;
    /** 0 signature area, 1 product-name area, 2..6 header keys 1 to 5 from the left. */
    std::array<juce::Rectangle<int>, 7> rects;

    juce::Rectangle<int> signatureArea() const noexcept { return rects[0]; }
    juce::Rectangle<int> productNameArea() const noexcept { return rects[1]; }
    /** Header key 0..4 from left to right. */
    juce::Rectangle<int> key (int index) const noexcept { return rects[(size_t) juce::jlimit (0, 4, index) + 2]; }

    /** The logo's click area: the signature and product-name areas together
        (either alone when the other is empty), grown by 8 pixels left and
        right and 6 pixels top and bottom. */
    juce::Rectangle<int> logoArea() const noexcept;
};

/** The three entries (widths 1056, 1408, 1760); built once, never changed. */
const std::array<HeaderLayout, 3>& getHeaderLayoutTable();

/** The entry whose width is nearest to the editor width; a tie keeps the
    smaller entry. */
const HeaderLayout& getHeaderLayout (int editorWidth);

/** Header keys and service-key faces share this aspect (the key at width 1056). */
constexpr float serviceKeyAspectWidth = 99.0f;
constexpr float serviceKeyAspectHeight = 51.0f;
} // namespace velmor
