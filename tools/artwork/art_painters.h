#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/*  Drawing primitives of the artwork generator: brushed metal, machined
    bevels, recesses, engraved captions, screws and knob scales. Everything is
    deterministic for a given seed. */

namespace velmor::artwork
{
/** Small, fast, deterministic generator (xorshift32). */
struct Noise
{
    std::uint32_t state;

    explicit Noise (std::uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** Uniform in [-1, 1). */
    float bipolar() noexcept { return (float) (next() >> 8) * (2.0f / 16777216.0f) - 1.0f; }
    /** Uniform in [0, 1). */
    float unipolar() noexcept { return (float) (next() >> 8) * (1.0f / 16777216.0f); }
};

struct MetalStyle
{
    float base = 0.34f;        // mean brightness 0..1 (mid-dark grey: the colour sets tint it)
    float rowVariation = 0.018f;
    float streak = 0.022f;
    float grain = 0.007f;
    float sheen = 0.055f;       // broad anisotropic reflection across x
    float topLight = 0.045f;    // brighter towards the top edge
    float coolness = 0.012f;    // a hint of blue in the grey, far below the tint's chroma limit
    bool vertical = false;      // brushed along y instead of x
};

/** Fills the area of an RGB or ARGB image with opaque brushed metal. */
void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, const MetalStyle& style, std::uint32_t seed);

/** A new ARGB image of brushed metal. */
juce::Image makeBrushedMetal (int width, int height, const MetalStyle& style, std::uint32_t seed);

/** Fills a circle of an image with spun (concentric, lathe-turned) metal whose
    highlights follow a fixed light from the upper left. */
void fillSpunMetal (juce::Image& image, juce::Point<float> centre, float radius, float base, float contrast,
                    std::uint32_t seed);

/** Draws a metal image into a path with a soft shadow below it and bevelled
    edges: a raised machined plate. */
void drawRaisedPlate (juce::Graphics& g, const juce::Path& shape, const juce::Image& metal, float scale,
                      float shadowStrength = 1.0f);

/** A recess milled into the panel: dark floor, shadowed upper edge, light lower lip. */
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, float scale,
                 juce::Colour floor = juce::Colour (0xff0c0f11), float depth = 1.0f);

/** A dark glass window in a bevelled bezel (displays, meter housings). */
void drawGlassWindow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float scale,
                      juce::Colour tint = juce::Colour (0xff06110f));

/** Engraved caption: letters cut into the metal and filled with ivory paint. */
void drawEngravedCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                          float scale, juce::Justification justification = juce::Justification::centred,
                          juce::Colour paint = juce::Colour (0xffe8e4d9), bool bold = true);

/** Cut groove lines (engraved, dark with a light lower edge). */
void drawGroove (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float scale, float width = 1.0f);

/** A machined pan-head screw with a cross slot. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

/** Engraved scale around a knob: major and minor ticks over the knob travel. */
void drawKnobScale (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int majorTicks,
                    int minorPerMajor, float scale);

/** Soft radial shadow (an ambient-occlusion ring) under round parts. */
void drawRoundShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float spread, float alpha);

/** Gentle vignette and light fall-off over a whole panel, for depth. */
void drawPanelLighting (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace velmor::artwork
