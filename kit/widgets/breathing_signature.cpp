/*
 * Draws a signature image as tinted silhouettes. While the level is loud enough, a short warm
 * breath every 18 to 35 seconds makes it glow and sweeps a slanted light band across it. step
 * advances the timing state and tells the caller whether to repaint, and paint reads that state
 * through getBreathValues. setImage must supply an image first, or paint draws nothing. Two
 * environment switches, read once at construction, either hold a still preview pose or turn motion
 * off.
 */
#include "velmor/kit/widgets/breathing_signature.h"

#include "velmor/kit/design/kit_colours.h"

#include <cmath>
#include <cstdlib>

namespace velmor
{
namespace
{
    const char* systemEnvironment (const char* name) { return std::getenv (name); }

    // Keeps only each pixel's alpha and replaces its colour, so every layer has exactly the
    // outline of the signature.
    juce::Image makeSilhouette (const juce::Image& signature, juce::Colour colour)
    {
        juce::Image result (juce::Image::ARGB, signature.getWidth(), signature.getHeight(), true);
        const juce::Image::BitmapData src (signature, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
            {
                const auto alpha = src.getPixelColour (x, y).getAlpha();
                dst.setPixelColour (x, y, colour.withAlpha (alpha));
            }

        return result;
    }
} // namespace

double BreathingSignature::now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

BreathingSignature::BreathingSignature()
    : BreathingSignature (now(), systemEnvironment)
{
}

BreathingSignature::BreathingSignature (double nowMs, const EnvironmentLookup& environment)
    : nextBreathDueMs (nowMs + firstBreathDelayMs)
{
    const char* reduce = environment ? environment ("VELMOR_REDUCE_MOTION") : nullptr;
    // Needs a non-empty value that parses to a non-zero number: 1 enables it, while 0 or a word
    // such as yes does not.
    reduceMotion = reduce != nullptr && reduce[0] != '\0' && std::atoi (reduce) != 0;

    const char* previewValue = environment ? environment ("VELMOR_SIGNATURE_BREATH_PREVIEW") : nullptr;
    preview = previewValue != nullptr && std::atoi (previewValue) != 0;
}

BreathingSignature::~BreathingSignature()
{
    baseImage = {};
    warmImage = {};
    turquoiseImage = {};
    goldImage = {};
}

void BreathingSignature::setImage (const juce::Image& signature)
{
    // An invalid image leaves the previous silhouettes in place.
    if (! signature.isValid())
        return;

    baseImage = makeSilhouette (signature, juce::Colour (PreBusColours::ivory));
    warmImage = makeSilhouette (signature, juce::Colour (0xfffff8e8));
    turquoiseImage = makeSilhouette (signature, juce::Colour (PreBusColours::turquoise));
    goldImage = makeSilhouette (signature, juce::Colour (PreBusColours::gold));
}

bool BreathingSignature::step (float newLevel)
{
    return step (newLevel, now());
}

bool BreathingSignature::step (float newLevel, double nowMs)
{
    level = juce::jlimit (0.0f, 1.0f, newLevel);

    // A still pose never needs a timed repaint, and no breath is started.
    if (preview || reduceMotion)
        return false;

    bool repaint = false;

    // The breath has run its full length, so one linear congruential step picks the next delay,
    // between 18000 and 35000 ms. With seed / 2^32 at 0.5, the next breath is due 26500 ms later.
    // Ending a breath asks for one repaint so the glow is cleared.
    if (breathStartMs >= 0.0 && nowMs - breathStartMs > breathLengthMs)
    {
        breathStartMs = -1.0;
        seed = seed * 1664525u + 1013904223u; // modulo 2^32 by unsigned arithmetic
        nextBreathDueMs = nowMs + 18000.0 + 17000.0 * (double) seed / 4294967296.0;
        repaint = true;
    }

    if (breathStartMs < 0.0 && nextBreathDueMs <= nowMs)
    {
        // A due breath starts only when the level reaches the threshold; otherwise it is retried
        // after quietPostponeMs.
        if (level >= breathLevelThreshold)
            breathStartMs = nowMs;
        else
            nextBreathDueMs = nowMs + quietPostponeMs;
    }

    return repaint || breathStartMs >= 0.0;
}

BreathingSignature::BreathValues BreathingSignature::getBreathValues (double nowMs) const
{
    if (reduceMotion)
        return {};

    if (preview)
        return { 0.74f, 0.82f, 0.765f };

    if (breathStartMs >= 0.0)
    {
        // Progress p runs from 0 to 1 over the breath. The envelope, the squared sine of pi times
        // p, rises from 0 to 1 at p = 0.5 and falls back to 0. The depth is the square root of the
        // level.
        const auto p = (nowMs - breathStartMs) / breathLengthMs;

        if (p >= 0.0 && p <= 1.0)
        {
            const auto sine = std::sin (juce::MathConstants<double>::pi * p);
            return { (float) (sine * sine), std::sqrt (level), (float) p };
        }
    }

    return {};
}

void BreathingSignature::paint (juce::Graphics& g, juce::Rectangle<float> area, float emphasis) const
{
    paint (g, area, emphasis, now());
}

void BreathingSignature::paint (juce::Graphics& g, juce::Rectangle<float> area, float emphasis, double nowMs) const
{
    if (! baseImage.isValid())
        return;

    emphasis = juce::jlimit (0.0f, 1.0f, emphasis);
    const auto breath = getBreathValues (nowMs);
    const auto placement = juce::RectanglePlacement::centred;

    auto drawAt = [&] (const juce::Image& image, float opacity)
    {
        g.setOpacity (opacity);
        g.drawImage (image, area, placement);
    };

    drawAt (baseImage, 0.86f);
    // Each drawAt leaves its opacity on the context, so opacity is reset to full after every group
    // of layers.
    g.setOpacity (1.0f);

    if (emphasis > 0.001f)
    {
        drawAt (turquoiseImage, 0.44f * emphasis);
        drawAt (goldImage, 0.18f * emphasis);
        g.setOpacity (1.0f);
    }

    // Without a breath, only the base and emphasis layers are drawn.
    if (breath.envelope <= 0.001f)
        return;

    // Louder signals glow more: level 0.25 gives depth 0.5 and a peak factor of 0.62 + 0.38 × 0.5
    // = 0.81.
    const float glow = (0.62f + 0.38f * breath.depth) * breath.envelope;

    drawAt (warmImage, 0.28f * glow);
    g.setOpacity (1.0f);

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The band's origin moves from 0.38 of the width left of the area to 1.38 widths right of its
    // left edge. At p = 0 its rightmost corner is at x − 0.06w, and at p = 1 its leftmost corner
    // is at x + 1.06w, so the band enters and leaves wholly outside the image.
    const float o = x - 0.38f * w + 1.76f * w * breath.progress;

    juce::Path band;
    band.startNewSubPath (o - 0.08f * w, y);
    band.lineTo (o + 0.32f * w, y);
    band.lineTo (o + 0.08f * w, y + h);
    band.lineTo (o - 0.32f * w, y + h);
    band.closeSubPath();

    // restoreState undoes the clip to the band, so later drawing on this context is not confined
    // to it.
    g.saveState();
    g.reduceClipRegion (band);
    drawAt (warmImage, 0.68f * glow);
    g.restoreState();
    g.setOpacity (1.0f);
}
} // namespace velmor
