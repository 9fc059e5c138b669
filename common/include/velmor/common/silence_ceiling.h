#pragma once

namespace velmor
{
// How quiet counts as silence: -160 dBFS, below the smallest step of 24-bit
// audio. The channel strips' models leave residues of this order on silent
// tracks, so a stage that asks whether it holds only silence asks against this.
inline constexpr float silenceCeiling = 1.0e-8f;
} // namespace velmor
