/*
 * Shapes the signal at four times the rate through two oversampling stages and mixes the shaped
 * copy back into the chain, which is first delayed by the oversampler's latency so both line up.
 * prepare must run first: it builds the oversampler, the breathe follower at the high rate and the
 * buffers; setBreathe sets depth and sag target ahead of process, and reset clears the
 * oversampler, delay and shaper.
 */
#include "velmor/bus/character_section.h"

#include "velmor/bus/stage_guard.h"
#include "velmor/common/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
void CharacterSection::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double rate = clampSampleRate (spec.sampleRate);
    const int block = std::max (1, static_cast<int> (spec.maximumBlockSize));
    numChannels = std::max (1, static_cast<int> (spec.numChannels));

    auto fresh = makeMixBusOversampler();
    fresh->prepare ({ rate, static_cast<juce::uint32> (block), static_cast<juce::uint32> (numChannels) });
    // The new oversampler is prepared fully before it replaces the old one, and its latency is
    // read afterwards to set the dry delay.
    oversampler = std::move (fresh);
    oversamplerLatency = oversampler->getLatency();

    // The breathe follower runs on the oversampled signal, so it is prepared at four times the
    // rate and block.
    breatheGain.prepare ({ 4.0 * rate, static_cast<juce::uint32> (4 * block), static_cast<juce::uint32> (numChannels) });
    shaper.prepare ({ rate, static_cast<juce::uint32> (block), static_cast<juce::uint32> (numChannels) });
    rateRatio48k = shaper.getRateRatio48k();

    shaperBuffer.setSize (numChannels, block, false, true, true);
    shaperBuffer.clear();
    breatheGains.assign (static_cast<size_t> (4 * block), 1.0f);

    oversamplerDelay.prepare (numChannels, 1024);
    oversamplerDelay.setDelay (static_cast<int> (oversamplerLatency));
}

float CharacterSection::breatheDepthFor (float breatheChoice) noexcept
{
    if (! std::isfinite (breatheChoice))
        return 0.0f;

    // Rounds the choice before clamping: 1.4 picks SOFT (0.1), 2.6 or more picks DEEP (0.35), and
    // a negative value OFF.
    const int index = static_cast<int> (std::clamp (std::nearbyint (breatheChoice), 0.0f, 2.0f));
    constexpr float depths[] { 0.0f, 0.1f, 0.35f };
    return depths[index];
}

void CharacterSection::setBreathe (float breatheChoice, float sag) noexcept
{
    breatheGain.setDepth (breatheDepthFor (breatheChoice));
    breatheGain.setSagTarget (std::isfinite (sag) ? std::clamp (sag, 0.0f, 1.0f) : 0.0f);
}

void CharacterSection::process (const juce::dsp::ProcessContextReplacing<float>& context, const CharacterControls& controls) noexcept
{
    const auto& view = context.getOutputBlock();
    const float drive = controls.drive;
    const float effectiveLoad = controls.effectiveLoad;
    const float character = controls.character;
    const int n = static_cast<int> (view.getNumSamples());
    const int channels = std::min (static_cast<int> (view.getNumChannels()), numChannels);

    if (oversampler == nullptr || n <= 0 || channels <= 0)
        return;

    const ShaperParams params = makeShaperParams (drive, effectiveLoad, character, rateRatio48k);

    shaperBuffer.setSize (numChannels, n, false, false, true);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* chain = view.getChannelPointer (static_cast<size_t> (ch));
        // The wet copy is taken before the chain is delayed, so the shaper works on the current
        // input while the chain waits out the oversampler's latency.
        std::copy (chain, chain + n, shaperBuffer.getWritePointer (ch));
        oversamplerDelay.process (ch, chain, n);
    }

    const juce::dsp::AudioBlock<float> shaped (shaperBuffer.getArrayOfWritePointers(),
                                               static_cast<size_t> (channels), static_cast<size_t> (n));
    auto twice = oversampler->stage1.processUp (shaped);
    auto fourTimes = oversampler->stage2.processUp (twice);
    const auto highLength = fourTimes.getNumSamples();

    const int shapedChannels = std::min (channels, 2);

    if (breatheGain.isActive() && ! breatheGains.empty())
    {
        // One gain per stereo sample pair, from the samples before shaping;
        // in pieces of the prepared length should a host exceed it.
        float* left = fourTimes.getChannelPointer (0);
        // A mono view feeds its left channel as both sides of the pair.
        float* right = channels > 1 ? fourTimes.getChannelPointer (1) : left;
        float* gains = breatheGains.data();

        for (size_t start = 0; start < highLength; start += breatheGains.size())
        {
            // With 2048 gains and a high-rate length of 3000, for example, the pieces are 2048 and
            // 952 samples.
            const size_t length = std::min (breatheGains.size(), highLength - start);

            for (size_t i = 0; i < length; ++i)
                gains[i] = breatheGain.process (left[start + i], right[start + i]);

            shaper.processBlock (left + start, shapedChannels > 1 ? right + start : nullptr, static_cast<int> (length), params, gains);
        }
    }
    else
    {
        shaper.processBlock (fourTimes.getChannelPointer (0), shapedChannels > 1 ? fourTimes.getChannelPointer (1) : nullptr,
                             static_cast<int> (highLength), params, nullptr);
    }

    // Down-sampling runs in the reverse order of up-sampling, leaving the shaped result in
    // shaperBuffer.
    oversampler->stage2.processDown (twice);
    oversampler->stage1.processDown (shaped);
    oversampler->compensate (shaped);

    const float w = shaperMixWeight (effectiveLoad, params.amount);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* chain = view.getChannelPointer (static_cast<size_t> (ch));
        const float* wet = shaperBuffer.getReadPointer (ch);

        for (int i = 0; i < n; ++i)
            chain[i] = sanitiseAndClamp8 (chain[i] + (wet[i] - chain[i]) * w);
    }
}

void CharacterSection::reset() noexcept
{
    // An unprepared section has no oversampler, so only the delay and the shaper are reset.
    if (oversampler != nullptr)
        oversampler->reset();

    oversamplerDelay.reset();
    shaper.reset();
}
} // namespace velmor::bus
