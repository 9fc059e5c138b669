#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

namespace velmor::bus
{
// What the chain measured of one sub-block's input before changing it.
struct InputMeasurement
{
    double energy = 0.0;                   // both channels
    std::array<double, 2> channelEnergy {};
    float peak = 0.0f;
    std::array<float, 2> channelPeak {};
};

// The bus activity analysis: the programme's level, crest and low-frequency
// share over 10 ms control blocks, smoothed into an activity of 0..1 (fast
// up, slow down) that scales the effective console load.
class BusActivity
{
public:
    // Message thread: control block N = max (1, round (0.01 x rate)); state 0.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: every input sample (sanitised and clamped, the view is
    // not changed) into the meters' sums and the control block's sums.
    InputMeasurement analyse (const juce::dsp::AudioBlock<const float>& view) noexcept;

    // The console sag of this sub-block, weighted by its length.
    void addSag (float sag, int numSamples) noexcept { activitySag += static_cast<double> (sag) * numSamples; }

    // Once the control block is complete: the activity follows its target
    // and the control block starts again. Otherwise nothing.
    void updateWhenComplete() noexcept;

    // Audio thread: the analysis forgets the programme heard so far.
    void reset() noexcept;

    // Audio thread: the control blocks start again on the timeline's
    // boundaries, position being the next sample's place on it; the part of
    // a control block heard before is dropped.
    void alignTo (std::int64_t position) noexcept;

    // The console load the chain's stages work with: 22 % of "load" on a
    // quiet programme, all of it at full activity. Taken from the activity
    // before this sub-block's control block completes.
    float effectiveLoad (float load) const noexcept { return (busActivity * 0.78f + 0.22f) * load; }

    float getActivity() const noexcept { return busActivity; }
    int getControlBlockLength() const noexcept { return controlBlockLength; }
    int getControlBlockPosition() const noexcept { return controlBlockPosition; }

private:
    void startControlBlock() noexcept;

    float busActivity = 0.0f;
    int controlBlockLength = 1;
    int controlBlockPosition = 0;
    double activityEnergy = 0.0, activityLowEnergy = 0.0, activitySag = 0.0;
    float activityPeak = 0.0f;
    float inputLowPassFactor = 0.0f;
    float activityAttack = 0.0f, activityRelease = 0.0f;
    std::array<float, 2> lowPassState {};
};
} // namespace velmor::bus
