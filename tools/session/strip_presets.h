#pragma once

#include "session_track.h"

namespace velmor::session
{
// The channel strip of the index-th stem: the circuits in turn, everything
// else as the plug-in starts.
std::vector<StripSetting> stemStripSettings (int index);
} // namespace velmor::session
