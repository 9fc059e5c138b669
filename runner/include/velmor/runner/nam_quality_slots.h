#pragma once

#include "velmor/runner/preamp_nam_model.h"

#include "velmor/common/linear_block_delay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstddef>

namespace velmor::runner
{
// Runs one circuit's model in three quality slots (ECO: the 48 kHz model at
// width 0, NORMAL: the 48 kHz model at full width, HIGH: the 96 kHz model) and
// switches between them without clicks. Every slot is delayed to the latency of
// the slowest one, so any slot can be heard without a time shift. A realtime
// switch runs the new slot unheard for 0.2 s, then crossfades over 0.02 s; a
// priming switch (offline rendering) replays the last 0.2 s of input through
// the new slot and switches at once.
class NamQualitySlots
{
public:
    enum Slot
    {
        eco = 0,
        normal = 1,
        high = 2
    };

    static constexpr int numSlots = 3;
    static constexpr int maxAlignmentDelay = 1024;

    // The channel strip has no ECO slot (a request for ECO runs NORMAL); the
    // mix bus has one.
    explicit NamQualitySlots (bool withEcoSlot);

    // model96 and model48 are the embedded .nam files of the 96 kHz and the
    // 48 kHz model; name is the model's display name for error texts. Runs on
    // the preparation thread while audio processing is stopped.
    bool prepare (double sampleRate, int maxBlock,
                  const void* model96, std::size_t model96Size,
                  const void* model48, std::size_t model48Size,
                  const juce::String& name);

    // Processes the first min(2, buffer channels, numChannels) channels in
    // place with the requested slot (clamped to the slots that exist). prime
    // asks for an immediate, pre-rolled switch (offline rendering). Allocates
    // nothing and takes no lock.
    bool process (juce::AudioBuffer<float>& buffer, int numChannels, int requestedSlot, bool prime);

    const PreampNamModel& getSlot (int slot) const { return slots[slot]; }
    bool hasEcoSlot() const { return ecoSlotEnabled; }
    int getActiveSlot() const { return activeSlot; }
    int getTargetSlot() const { return targetSlot; }
    int getWarmUpRemaining() const { return warmUpRemaining; }
    int getCrossfadePosition() const { return crossfadePos; }
    int getCrossfadeLength() const { return crossfadeLength; }
    int getHistoryLength() const { return history.getNumSamples(); }
    int getMaxBlock() const { return maxBlock; }
    // prepare succeeded; every process fails until it has.
    bool isReady() const { return ready; }
    // The runner's latency in host samples, the same for every slot.
    int getLatencySamples() const { return latencySamples; }

private:
    // Samples a switch or a replay runs at a time.
    int passLength() const { return std::min (maxBlock, SampleRateConverter::passLength); }

    bool runSlot (int slot, juce::AudioBuffer<float>& buffer, int numChannels);
    bool primeSlot (int slot);
    void writeHistory (const juce::AudioBuffer<float>& buffer, int numChannels);

    PreampNamModel slots[numSlots];
    velmor::LinearBlockDelay alignmentDelays[numSlots] { velmor::LinearBlockDelay (maxAlignmentDelay), velmor::LinearBlockDelay (maxAlignmentDelay),
                                                         velmor::LinearBlockDelay (maxAlignmentDelay) };
    juce::AudioBuffer<float> switchBuffer;
    juce::AudioBuffer<float> replayBuffer;
    juce::AudioBuffer<float> history;
    int maxBlock = 512;
    int activeSlot = -1;
    int targetSlot = -1;
    int historyWritePos = 0;
    int warmUpRemaining = 0;
    int crossfadePos = 0;
    int crossfadeLength = 1;
    int latencySamples = 0;
    const bool withEco;
    bool ready = false;
    bool ecoSlotEnabled = false;
};
} // namespace velmor::runner
