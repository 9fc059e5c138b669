#pragma once

#include "velmor/bus/decibels.h"
#include "velmor/common/dsp_helpers.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::bus
{
// Drive's make-up after the character section: 0 to 2.4 dB, rising with
// "drive" (0..1) along a smooth step. Audio thread, the sub-block in place.
inline void applyDriveMakeUp (const juce::dsp::AudioBlock<float>& block, float drive) noexcept
{
    block.multiplyBy (dbToGain (smoothStep (drive) * 2.4f));
}
} // namespace velmor::bus
