#pragma once

// The fade that hides a circuit change: the output moves to the transparent,
// latency-aligned dry reference within 6 ms, the circuit is swapped while
// nothing of it is heard, the new circuit's paths fill for twice the latency,
// and the output moves back within 6 ms.

#include "velmor/common/circuits.h"
#include "velmor/common/dsp_helpers.h"

namespace velmor::pre
{
struct ModelChangeFade
{
    Circuit current = Circuit::api512;
    float gain = 1.0f;  // 1 = fully processed
    float step = 1.0f;  // per sample
    int hold = 0;       // samples the fade waits on the dry reference
    int direction = 0;  // -1 fading out, 0 idle, +1 fading in
    bool primed = false; // a block with samples has run since preparation

    // Once per block, with the requested circuit. Returns true when the
    // circuit was swapped in this update (the new circuit's history must be
    // refilled).
    bool update (Circuit requested, int holdSamples) noexcept
    {
        if (! primed)
        {
            const bool swapped = current != requested;
            current = requested;
            gain = 1.0f;
            direction = 0;
            return swapped && primed;
        }

        if (gain <= 0.000001f)
        {
            if (requested == current)
            {
                if (gain < 1.0f)
                    direction = 1;
                return false;
            }
            gain = 0.0f;
            hold = holdSamples;
            direction = 1;
            current = requested;
            return true;
        }

        if (requested == current)
        {
            if (gain < 1.0f)
                direction = 1;
        }
        else
        {
            direction = -1;
        }
        return false;
    }

    bool isActive() const noexcept { return direction != 0 || gain < 1.0f; }

    // The processed share of the next sample, then one step of the fade.
    float next() noexcept
    {
        const float s = smoothStep (gain);
        if (direction < 0)
        {
            gain = gain - step > 0.0f ? gain - step : 0.0f;
            if (gain <= 0.0f)
                direction = 0;
        }
        else if (direction > 0)
        {
            if (hold > 0)
                --hold;
            else
            {
                gain = gain + step < 1.0f ? gain + step : 1.0f;
                if (gain >= 1.0f)
                    direction = 0;
            }
        }
        return s;
    }
};
} // namespace velmor::pre
