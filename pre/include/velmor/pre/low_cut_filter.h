#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::pre
{
// One biquad section, transposed direct form II, normalised (a0 = 1).
struct LowCutSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void setCoefficients (const LowCutSection& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void clearState() noexcept { z1 = z2 = 0.0f; }
};

LowCutSection makeFirstOrderHighPass (double rate, double frequency) noexcept;
LowCutSection makeHighPassCoefficients (double rate, double frequency, double q) noexcept;
LowCutSection makePeakCoefficients (double rate, double frequency, double q, double gainDb) noexcept;

// The user's low cut: 6 dB/oct (with a small bump above the corner), 12 dB/oct
// or Bessel 12 dB/oct. Frequency changes glide in the log domain (22 ms,
// recomputed every 16 samples); switching on, off or between slopes is spliced
// by carrying the jump as an offset that decays with 18 ms.
class LowCutFilter
{
public:
    static constexpr int slope6 = 0;
    static constexpr int slope12 = 1;
    static constexpr int slopeBessel12 = 2;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Forgets every sample heard and starts at the target frequency, off.
    void reset() noexcept;

    // frequency clamped to 20..400 Hz, slope to 0..2.
    void setParameters (bool enabled, float frequency, int slope) noexcept;

    // Filters every channel of the block (up to two) in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    float getCurrentFrequency() const noexcept { return currentFrequency; }
    bool isEnabled() const noexcept { return enabled; }
    float getOffset (int channel) const noexcept { return offset[static_cast<size_t> (channel)]; }

    // The two sections a slope has at a frequency.
    static std::array<LowCutSection, 2> designSections (double rate, double frequency, int slope) noexcept;

private:
    void updateCoefficients (bool clearStates) noexcept;

    std::array<std::array<LowCutSection, 2>, 2> sections {};
    std::array<float, 2> prevOut {};
    std::array<float, 2> offset {};
    double rate = 44100.0;
    float offsetDecay = 0.0f;
    float freqSmoothing = 0.0f;
    float targetFrequency = 20.0f;
    float currentFrequency = 20.0f;
    float logFrequency = 0.0f;
    int updateCounter = 0;
    int channels = 2;
    int targetSlope = 0;
    int currentSlope = -1;
    bool enabled = false;
    bool wasEnabled = false;
    bool changedBefore = false;
    bool transition = false;
};
} // namespace velmor::pre
