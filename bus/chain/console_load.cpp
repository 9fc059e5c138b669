/*
 * Maps the console's summed strip telemetry to a 0..1 sag, read only when the bus is linked,
 * unique and has an audio side; a sum of 2 gives 1 - e^-0.68 ≈ 0.49, and the cap of 16 keeps the
 * sag just below 1 (≈ 0.996).
 */
#include "velmor/bus/chain/console_load.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
float consoleSag (float loadSum) noexcept
{
    const float s = std::isfinite (loadSum) ? std::clamp (loadSum, 0.0f, 16.0f) : 0.0f;
    return 1.0f - std::exp (-0.34f * s);
}

ConsoleLoad readConsoleLoad (bool mixLink, const BusChainConsole& console) noexcept
{
    ConsoleLoad load;

    if (! mixLink || ! console.uniqueBus || console.audio == nullptr)
        return load;

    const auto telemetry = console.audio->readTelemetry (console.now);
    load.livePreCount = telemetry.count;
    load.sag = telemetry.count > 0 ? consoleSag (telemetry.sum) : 0.0f;
    return load;
}
} // namespace velmor::bus
