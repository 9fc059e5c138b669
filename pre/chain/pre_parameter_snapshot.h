#pragma once

// The channel strip's parameter values as one audio block sees them: the raw
// (plain) values of the parameter tree, read once per block by whoever owns
// the parameters, plus the host's offline state. The chain reads nothing else
// of the processor.

#include "common/circuits.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
struct PreParameterSnapshot
{
    float inputDb = 0.0f;         // "input", -24..24 dB
    float model = 0.0f;           // "model", choice index 0..7
    bool eco = false;             // "eco"
    float headroomDb = 20.4f;     // "headroom", 0..24 dB
    float texturePercent = 100.0f; // "texture", 0..150 %
    float mixPercent = 100.0f;    // "mix", 0..100 %
    float outputDb = 0.0f;        // "output", -24..12 dB
    bool alive = true;            // "alive"
    bool levelMatch = false;      // "levelmatch"
    float lowCut = 0.0f;          // "lowcut", legacy choice index 0..12
    float lowCutSlope = 1.0f;     // "lowcutslope", choice index 0..2
    float lowCutFrequency = 50.0f; // "lowcutfreq", 20..400 Hz
    bool lowCutEnabled = false;   // "lowcutenabled"
    float realtimeQuality = 0.0f; // "realtimeQuality": 0 NORMAL, 1 HIGH
    float bounceQuality = 2.0f;   // "bounceQuality": 0 ECO, 1 NORMAL, 2 HIGH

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
