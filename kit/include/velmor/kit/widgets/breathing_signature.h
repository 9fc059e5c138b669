#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace velmor
{
/** The maker's signature in the header, which now and then "breathes" while
    audio plays: a warm glow swelling and fading over 2.4 s with a diagonal
    shine sweeping across. The owner drives it with step() from its timer and
    draws it with paint().

    Time is the high-resolution millisecond counter; the overloads taking a time
    and the constructor taking an environment lookup let tests drive it. */
class BreathingSignature
{
public:
    /** Reads an environment variable; nullptr when unset. */
    using EnvironmentLookup = std::function<const char* (const char*)>;

    static constexpr std::uint32_t initialSeed = 12237852u;
    static constexpr double firstBreathDelayMs = 6000.0;
    static constexpr double breathLengthMs = 2400.0;
    static constexpr double quietPostponeMs = 4000.0;
    static constexpr float breathLevelThreshold = 0.025f;

    /** Reads the process environment and the system clock. */
    BreathingSignature();

    /** With an explicit start time and environment. */
    BreathingSignature (double nowMs, const EnvironmentLookup& environment);

    ~BreathingSignature();

    /** Makes the four silhouettes from the signature's alpha (its colours are
        ignored). An invalid image changes nothing. */
    void setImage (const juce::Image& signature);

    /** Advances the breath schedule with the current audio level; returns
        whether the owner should repaint. */
    bool step (float level);
    bool step (float level, double nowMs);

    /** Draws the signature fitted and centred in the area. emphasis 0..1 adds
        the turquoise and gold overlays. */
    void paint (juce::Graphics& g, juce::Rectangle<float> area, float emphasis) const;
    void paint (juce::Graphics& g, juce::Rectangle<float> area, float emphasis, double nowMs) const;

    /** The breath values paint uses at a time: glow envelope e, level depth d
        and progress p (all 0 when no breath shows). */
    struct BreathValues
    {
        float envelope = 0.0f;
        float depth = 0.0f;
        float progress = 0.0f;
    };
    BreathValues getBreathValues (double nowMs) const;

    bool isBreathing() const noexcept { return breathStartMs >= 0.0; }
    double getNextBreathDueMs() const noexcept { return nextBreathDueMs; }
    double getBreathStartMs() const noexcept { return breathStartMs; }
    std::uint32_t getSeed() const noexcept { return seed; }
    float getLevel() const noexcept { return level; }
    bool isReduceMotion() const noexcept { return reduceMotion; }
    bool isPreview() const noexcept { return preview; }

    const juce::Image& getBaseImage() const noexcept { return baseImage; }
    const juce::Image& getWarmImage() const noexcept { return warmImage; }
    const juce::Image& getTurquoiseImage() const noexcept { return turquoiseImage; }
    const juce::Image& getGoldImage() const noexcept { return goldImage; }

    static double now();

private:
    juce::Image baseImage, warmImage, turquoiseImage, goldImage;
    double nextBreathDueMs = 0.0;
    double breathStartMs = -1.0;
    float level = 0.0f;
    std::uint32_t seed = initialSeed;
    bool reduceMotion = false;
    bool preview = false;
};
} // namespace velmor
