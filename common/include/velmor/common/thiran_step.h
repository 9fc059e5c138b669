#pragma once

// One sample through a first-order Thiran (allpass) delay's ring: what
// ThiranBlockDelay does per sample, without JUCE, so a loop of other work
// (the oversampler's down-sampling) can run it beside its own steps. The
// step is built for whichever instruction set includes it (an inline
// namespace per set, as the vector layers do); the state is plain data any
// build shares.

#include "velmor/common/simd/instruction_set.h"

namespace velmor
{
// A delay's ring and allpass for one channel, and the delay they make.
struct ThiranChannel
{
    float* ring;    // a power of two samples
    int write;      // where the next sample goes
    float previous; // the allpass's last output
};

struct ThiranDelaySplit
{
    int ringMask;   // ring size - 1
    int delayInt;   // whole samples
    float delayFrac; // the allpass's share, 0 for none
    float alpha;    // its coefficient
};

inline namespace VELMOR_SIMD_TARGET
{
inline float thiranStep (const ThiranDelaySplit& split, ThiranChannel& channel, float input) noexcept
{
    channel.ring[channel.write] = input;
    const float v1 = channel.ring[(channel.write - split.delayInt) & split.ringMask];
    const float v2 = channel.ring[(channel.write - split.delayInt - 1) & split.ringMask];
    const float output = split.delayFrac == 0 ? v1 : v2 + split.alpha * (v1 - channel.previous);
    channel.previous = output;
    channel.write = (channel.write + 1) & split.ringMask;
    return output;
}
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor
