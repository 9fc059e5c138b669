/*
 * Tints near-grey mid tones of colours and images using a colour set's channel gains and shadow
 * lift, and leaves saturated, near-black and bright pixels alone. MetalTintCache keeps one tinted
 * copy per source image for the current colour set. Changing the set empties the cache, and set 0
 * returns images untouched.
 */
#include "velmor/kit/widgets/metal_tint.h"

namespace velmor
{
namespace
{
    inline float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

    struct TintedChannels
    {
        float r, g, b;
        bool changed;
    };

    TintedChannels tintChannels (float r, float g, float b, const ColourSetTint& tint) noexcept
    {
        const float mean = (r + g + b) / 3.0f;
        const float chroma = juce::jmax (r, g, b) - juce::jmin (r, g, b);
        // Three ramps are multiplied together. Chroma gets full weight up to 0.07, falling to none
        // at 0.22. The mean gets full weight between 0.1 and 0.5, fading to none at 0.025 and at
        // 0.65. A grey of 0.3 in every channel gets weight 1.
        const float weight = clamp01 ((0.22f - chroma) / 0.15f)
                           * clamp01 ((mean - 0.025f) / 0.075f)
                           * clamp01 ((0.65f - mean) / 0.15f);

        if (weight <= 0.0f)
            return { r, g, b, false };

        // Darker tones get more lift: for that grey, shade is 1 − 0.3 / 0.65 ≈ 0.54. At weight 1
        // each channel becomes (c + lift) × gain, clamped to 0..1, and smaller weights blend back
        // toward the original value.
        const float shade = clamp01 (1.0f - mean / 0.65f);
        const float lift = tint.shadowLift * shade;
        auto apply = [&] (float c, float gain) { return clamp01 (c + weight * ((c + lift) * gain - c)); };
        return { apply (r, tint.redGain), apply (g, tint.greenGain), apply (b, tint.blueGain), true };
    }

    inline juce::uint8 toByte (float v) noexcept
    {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v * 255.0f));
    }

    inline juce::uint8 premultiplied (juce::uint8 channel, juce::uint8 alpha) noexcept
    {
        // Alpha 128 and channel 200 give (25600 + 127) >> 8 = 100. Opaque pixels keep the channel
        // as it is.
        return alpha < 0xff ? (juce::uint8) ((alpha * channel + 127) >> 8) : channel;
    }
} // namespace

juce::Colour tintMetalColour (juce::Colour colour, const ColourSetTint& tint)
{
    // A fully transparent colour is returned unchanged, and a tinted colour keeps its original
    // alpha.
    if (colour.getAlpha() == 0)
        return colour;

    const auto t = tintChannels (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), tint);

    if (! t.changed)
        return colour;

    return juce::Colour (toByte (t.r), toByte (t.g), toByte (t.b), colour.getAlpha());
}

juce::Image MetalTintCache::makeTintedCopy (const juce::Image& source, const ColourSetTint& tint)
{
    auto copy = source.createCopy();
    const juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);
    const auto format = copy.getFormat();

    // A single-channel image carries its byte in every channel: grey by
    // definition, but the only thing written back is the unchanged alpha.
    if (format == juce::Image::SingleChannel)
        return copy;

    for (int y = 0; y < data.height; ++y)
    {
        auto* pixel = data.getLinePointer (y);

        for (int x = 0; x < data.width; ++x, pixel += data.pixelStride)
        {
            // RGB pixels carry no alpha and are tinted directly.
            if (format == juce::Image::RGB)
            {
                auto* p = reinterpret_cast<juce::PixelRGB*> (pixel);
                const auto t = tintChannels (p->getRed() / 255.0f, p->getGreen() / 255.0f, p->getBlue() / 255.0f, tint);

                if (t.changed)
                    p->setARGB (0xff, toByte (t.r), toByte (t.g), toByte (t.b));
            }
            else
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (pixel);
                const auto alpha = p->getAlpha();

                if (alpha == 0)
                    continue;

                // ARGB pixels are stored premultiplied. The tint therefore works on an
                // unpremultiplied copy, and the result is premultiplied again by the original
                // alpha. Fully transparent pixels are skipped.
                auto plain = *p;
                plain.unpremultiply();
                const auto t = tintChannels (plain.getRed() / 255.0f, plain.getGreen() / 255.0f, plain.getBlue() / 255.0f, tint);

                if (! t.changed)
                    continue;

                p->setARGB (alpha, premultiplied (toByte (t.r), alpha), premultiplied (toByte (t.g), alpha),
                            premultiplied (toByte (t.b), alpha));
            }
        }
    }

    return copy;
}

juce::Image MetalTintCache::getTinted (const juce::Image& source)
{
    if (colourSet == 0 || ! source.isValid())
        return source;

    // Entries match on shared pixel data, so copies of the same Image hit the cache, while an
    // identical image loaded separately gets its own entry.
    for (const auto& entry : entries)
        if (entry.first.getPixelData() == source.getPixelData())
            return entry.second;

    auto tinted = makeTintedCopy (source, colourSetTints[(size_t) colourSet]);
    entries.emplace_back (source, tinted);
    return tinted;
}

bool MetalTintCache::setColourSet (int newColourSet)
{
    // An out-of-range set is clamped to the nearest valid one. Returns true only when the set
    // actually changes, after dropping every copy cached for the old set.
    const int clamped = juce::jlimit (0, numColourSets - 1, newColourSet);

    if (clamped == colourSet)
        return false;

    colourSet = clamped;
    entries.clear();
    return true;
}
} // namespace velmor
