#pragma once

// The mix bus's parameter values as one audio block sees them: the raw
// (plain) values of the parameter tree, read once per block by whoever owns
// the parameters, plus the host's offline state. The chain reads nothing else
// of the processor. ("meterview", "predrive" and "aliveamount" do not act on
// the bus's own audio.)

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
struct BusParameterSnapshot
{
    float drive = 10.0f;          // "drive", 0..100 %
    float load = 50.0f;           // "load", 0..100 %
    float iron = 100.0f;          // "iron", 0..150 %
    float glue = 55.0f;           // "glue", 0..100 %
    float outputDb = 0.0f;        // "output", -12..12 dB
    float character = 0.0f;       // "character", 0 OPEN, 1 IRON, 2 PUNCH
    bool alive = true;            // "alive"
    bool gainMatch = false;       // "gainmatch"
    bool mixLink = true;          // "mixlink": read the console's load telemetry
    bool sweet = true;            // "sweet"
    float breathe = 0.0f;         // "breathe", 0 OFF, 1 SOFT, 2 DEEP
    float busAliveAmount = 100.0f; // "busaliveamount", 0..400 %
    float sweetAmount = 100.0f;   // "sweetamount", 0..200 %
    float realtimeQuality = 1.0f; // "realtimeQuality": 0 ECO, 1 NORMAL, 2 HIGH
    float bounceQuality = 2.0f;   // "bounceQuality": 0 ECO, 1 NORMAL, 2 HIGH

    bool nonRealtime = false;     // the host renders offline

    // A quality choice's raw value as 0..2: rounded half to even, 0 when not
    // finite.
    static int qualityIndex (float value) noexcept
    {
        if (! std::isfinite (value))
            return 0;
        return static_cast<int> (std::nearbyint (std::clamp (value, 0.0f, 2.0f)));
    }

    // The transformer-model quality the chain runs now.
    int neuralQuality() const noexcept { return qualityIndex (nonRealtime ? bounceQuality : realtimeQuality); }

    // Sweet is heard when switched on with an amount above 0.
    bool sweetOn() const noexcept { return sweet && sweetAmount > 0.0f; }
};
} // namespace velmor::bus
