#pragma once

#include "velmor/bus/breathe_gain.h"
#include "velmor/bus/character_shaper.h"
#include "velmor/bus/half_band_oversampler.h"
#include "velmor/common/whole_sample_delay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace velmor::bus
{
// The oversampled character section of the chain: the chain signal is shaped
// at four times the host rate (with console breathe) and mixed back into the
// chain signal, which is delayed by the oversampler's whole-sample latency so
// the two line up.
// How one sub-block drives the character section.
struct CharacterControls
{
    float drive = 0.0f;         // smoothed "drive" 0..1
    float effectiveLoad = 0.0f; // Le
    float character = 0.0f;     // smoothed 0..2
};

class CharacterSection
{
public:
    // Message thread. Builds a new oversampler (the previous one is destroyed
    // after the new one exists) and clears every state.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread, before process: console breathe's depth from the
    // "breathe" choice and the console's supply sag it follows (held to
    // 0..1, 0 when not finite).
    void setBreathe (float breatheChoice, float sag) noexcept;

    // One sub-block in place, after setBreathe.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const CharacterControls& controls) noexcept;

    // Audio thread: forgets every sample heard so far (oversampler, delay and
    // shaper state; breathe keeps its envelope), allocating nothing.
    void reset() noexcept;

    BreatheGain& getBreatheGain() noexcept { return breatheGain; }

    // Whole host-rate samples by which the section delays the signal (61).
    float getLatency() const noexcept { return oversamplerLatency; }

    // Breathe depth of a "breathe" choice (OFF, SOFT, DEEP); rounds half to
    // even and clamps to 0..2.
    static float breatheDepthFor (float breatheChoice) noexcept;

private:
    std::unique_ptr<FourTimesOversampler> oversampler;
    CharacterShaper shaper;
    BreatheGain breatheGain;
    juce::AudioBuffer<float> shaperBuffer;
    std::vector<float> breatheGains; // one per four-times-rate sample of a block
    WholeSampleDelay oversamplerDelay;
    double rateRatio48k = 1.0;
    float oversamplerLatency = 0.0f;
    int numChannels = 0;
};
} // namespace velmor::bus
