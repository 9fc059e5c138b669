/*
 * Exposes the transformer ("TR") kernel's harmonic blend and its per-sample colour through the
 * public header, passing every argument unchanged to the detail implementations.
 */
#include "velmor/pre/colour_kernels.h"

#include "colour_kernel_tr.h"

namespace velmor::pre
{
float blendHarmonicTables (float u, float j, float lowShare, float gz) noexcept
{
    return detail::blendTransformerHarmonics (u, j, lowShare, gz);
}

float circuitColourTR (const ColourCoefficients& c, float x, CircuitColourState& s, int channel, float hA, float drive,
                       float texture, const float params[3], float* harmonicOut) noexcept
{
    return detail::transformerColour (c, x, s, channel, hA, drive, texture, params, harmonicOut);
}
} // namespace velmor::pre
