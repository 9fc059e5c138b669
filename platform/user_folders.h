#pragma once

#include <string>

namespace velmor::platform
{
// The user's per-user application-data folder (Windows: the roaming
// application-data folder). POSIX: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config" ($HOME, or the password database
// when HOME is unset). Empty when none of these can be determined; callers
// must then refuse to store anything rather than fall back to the current
// folder.
std::string applicationDataFolder();
} // namespace velmor::platform
