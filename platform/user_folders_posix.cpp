/*
 * Finds the POSIX application-data folder: an absolute XDG_CONFIG_HOME first, else ".config" under
 * the home folder, which comes from an absolute HOME or else the password entry for the real user
 * id.
 */
#include "system_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velmor::platform
{
namespace
{
bool isAbsolute (const char* path) noexcept
{
    return path != nullptr && path[0] == '/';
}


std::string homeFolder()
{
    if (const char* home = std::getenv ("HOME"); isAbsolute (home))
        return home;

    // sysconf returns -1 when the system sets no limit, and 16384 bytes is used then.
    long size = sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
    passwd entry {};
    passwd* result = nullptr;

    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && isAbsolute (result->pw_dir))
        return result->pw_dir;

    return {};
}
} // namespace

std::string systemApplicationDataFolder()
{
    if (const char* config = std::getenv ("XDG_CONFIG_HOME"); isAbsolute (config))
        return config;

    const auto home = homeFolder();
    return home.empty() ? std::string() : home + "/.config";
}
} // namespace velmor::platform
