#pragma once

// The mix bus's parameter values as one audio block sees them: the raw
// (plain) values of the parameter tree, read once per block by whoever owns
// the parameters, plus the host's offline state. The chain reads nothing else
// of the processor. ("meterview", "predrive" and "aliveamount" do not act on
// the bus's own audio.)

#include "velmor/common/parameter_range.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
// The continuous parameters' ranges, defaults and steps: the parameter
// layout is made from these and a snapshot starts from their defaults.
namespace ranges
{
inline constexpr ParameterRange drive { 0.0f, 100.0f, 10.0f };                // %
inline constexpr ParameterRange load { 0.0f, 100.0f, 50.0f };                 // %
inline constexpr ParameterRange iron { 0.0f, 150.0f, 100.0f };                // %
inline constexpr ParameterRange glue { 0.0f, 100.0f, 55.0f };                 // %
inline constexpr ParameterRange output { -12.0f, 12.0f, 0.0f };               // dB
inline constexpr ParameterRange preDrive { 0.0f, 24.0f, 0.0f };               // dB
inline constexpr ParameterRange aliveAmount { 0.0f, 400.0f, 150.0f, 1.0f };   // %
inline constexpr ParameterRange busAliveAmount { 0.0f, 400.0f, 100.0f, 1.0f }; // %
inline constexpr ParameterRange sweetAmount { 0.0f, 200.0f, 100.0f, 1.0f };   // %
} // namespace ranges

// The switches' and choices' defaults, a choice's as its index.
namespace defaults
{
inline constexpr int character = 0;       // OPEN
inline constexpr bool alive = true;
inline constexpr bool gainMatch = false;
inline constexpr bool mixLink = true;
inline constexpr bool sweet = true;
inline constexpr int meterView = 0;       // LEVEL
inline constexpr int realtimeQuality = 1; // NORMAL
inline constexpr int bounceQuality = 2;   // HIGH
inline constexpr int breathe = 0;         // OFF
} // namespace defaults

struct BusParameterSnapshot
{
    float drive = ranges::drive.defaultValue;                   // "drive"
    float load = ranges::load.defaultValue;                     // "load"
    float iron = ranges::iron.defaultValue;                     // "iron"
    float glue = ranges::glue.defaultValue;                     // "glue"
    float outputDb = ranges::output.defaultValue;               // "output"
    float character = defaults::character;                      // "character", 0 OPEN, 1 IRON, 2 PUNCH
    bool alive = defaults::alive;                               // "alive"
    bool gainMatch = defaults::gainMatch;                       // "gainmatch"
    bool mixLink = defaults::mixLink;                           // "mixlink": read the console's load telemetry
    bool sweet = defaults::sweet;                               // "sweet"
    float breathe = defaults::breathe;                          // "breathe", 0 OFF, 1 SOFT, 2 DEEP
    float busAliveAmount = ranges::busAliveAmount.defaultValue; // "busaliveamount"
    float sweetAmount = ranges::sweetAmount.defaultValue;       // "sweetamount"
    float realtimeQuality = defaults::realtimeQuality;          // "realtimeQuality": 0 ECO, 1 NORMAL, 2 HIGH
    float bounceQuality = defaults::bounceQuality;              // "bounceQuality": 0 ECO, 1 NORMAL, 2 HIGH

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
