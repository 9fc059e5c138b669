#pragma once

// The channel strip's parameter values as one audio block sees them: the raw
// (plain) values of the parameter tree, read once per block by whoever owns
// the parameters, plus the host's offline state. The chain reads nothing else
// of the processor.

#include "velmor/common/circuits.h"
#include "velmor/common/parameter_range.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
// The continuous parameters' ranges and defaults; a block reads each value
// through its range.
namespace ranges
{
inline constexpr ParameterRange input { -24.0f, 24.0f, 0.0f };             // dB
inline constexpr ParameterRange headroom { 0.0f, 24.0f, 20.4f };           // dB
inline constexpr ParameterRange texture { 0.0f, 150.0f, 100.0f };          // %
inline constexpr ParameterRange mix { 0.0f, 100.0f, 100.0f };              // %
inline constexpr ParameterRange output { -24.0f, 12.0f, 0.0f };            // dB
inline constexpr ParameterRange lowCutFrequency { 20.0f, 400.0f, 50.0f };  // Hz, skewed (no step)
inline constexpr int lowCutChoices = 13;                                      // "OFF", 30 Hz .. 400 Hz
inline constexpr int lowCutSlopeChoices = 3;
} // namespace ranges

struct PreParameterSnapshot
{
    float inputDb = ranges::input.defaultValue;                 // "input"
    float model = 0.0f;                                         // "model", choice index
    bool eco = false;                                           // "eco"
    float headroomDb = ranges::headroom.defaultValue;           // "headroom"
    float texturePercent = ranges::texture.defaultValue;        // "texture"
    float mixPercent = ranges::mix.defaultValue;                // "mix"
    float outputDb = ranges::output.defaultValue;               // "output"
    bool alive = true;                                          // "alive"
    bool gainMatch = false;                                     // "levelmatch"
    float lowCut = 0.0f;                                        // "lowcut", legacy choice index 0..12
    float lowCutSlope = 1.0f;                                   // "lowcutslope", choice index 0..2
    float lowCutFrequency = ranges::lowCutFrequency.defaultValue; // "lowcutfreq"
    bool lowCutEnabled = false;                                 // "lowcutenabled"
    float realtimeQuality = 0.0f;                               // "realtimeQuality": 0 NORMAL, 1 HIGH
    float bounceQuality = 2.0f;                                 // "bounceQuality": 0 ECO, 1 NORMAL, 2 HIGH

    bool nonRealtime = false;     // the host renders offline
    // Dod Uduv, the channel strip's switch for sharing its control-rate load
    // with the other channel strips of its console (switching it on one
    // strip switches it on every strip of that console): whether it is on
    // anywhere in this strip's console.
    bool linked = false;

    // Neural quality for live playback: 0 ECO (eco on), else 1 NORMAL or 2 HIGH.
    int realtimeNeuralQuality() const noexcept
    {
        if (eco)
            return 0;
        return std::clamp (roundedChoice (realtimeQuality) + 1, 1, 2);
    }

    // Neural quality for offline rendering: 0 ECO, 1 NORMAL, 2 HIGH.
    int bounceNeuralQuality() const noexcept { return std::clamp (roundedChoice (bounceQuality), 0, 2); }

    // The quality the chain runs now.
    int neuralQuality() const noexcept { return nonRealtime ? bounceNeuralQuality() : realtimeNeuralQuality(); }

    // The values as a block uses them, held to their ranges.
    float input() const noexcept { return ranges::input.hold (inputDb); }
    float headroom() const noexcept { return ranges::headroom.hold (headroomDb); }
    float texture() const noexcept { return ranges::texture.hold (texturePercent); }
    float mix() const noexcept { return ranges::mix.hold (mixPercent); }
    float output() const noexcept { return ranges::output.hold (outputDb); }
    float lowCutCorner() const noexcept { return ranges::lowCutFrequency.hold (lowCutFrequency); }
    int lowCutChoice() const noexcept { return std::clamp (roundedChoice (lowCut), 0, ranges::lowCutChoices - 1); }
    int lowCutSlopeChoice() const noexcept { return std::clamp (roundedChoice (lowCutSlope), 0, ranges::lowCutSlopeChoices - 1); }

    // The circuit the "model" choice selects (its index rounded half to even).
    Circuit circuit() const noexcept { return circuitOfChoice (roundedChoice (model)); }

    // A choice's raw value rounded half to even; 0 when not finite. Never
    // converts a value outside int's range.
    static int roundedChoice (float value) noexcept
    {
        if (! std::isfinite (value))
            return 0;
        return static_cast<int> (std::nearbyint (std::clamp (value, -1000.0f, 1000.0f)));
    }
};
} // namespace velmor::pre
