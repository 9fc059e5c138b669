#pragma once

#include <string>

namespace velmor::platform
{
// The user's per-user application-data folder as UTF-8 text. Windows: the
// roaming application-data folder (SHGetSpecialFolderPathW, CSIDL_APPDATA).
// POSIX: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config" ($HOME, or the password database
// when HOME is unset). Empty when none of these can be determined; callers
// must then refuse to store anything rather than fall back to the current
// folder.
std::string applicationDataFolder();

// Puts the application-data folder elsewhere for this whole process; an
// empty folder restores the system's. Tests use this where the system offers
// no per-process way (Windows reads the folder from the user's profile).
void setApplicationDataFolderOverride (std::string folder);
} // namespace velmor::platform
