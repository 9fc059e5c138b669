/*
 * Chooses the application-data folder: a non-empty override wins over the system's answer, and one
 * mutex guards the override between the setter and the reader.
 */
#include "velmor/platform/user_folders.h"

#include "system_folders.h"

#include <mutex>

namespace velmor::platform
{
namespace
{
std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& folderOverride()
{
    static std::string folder;
    return folder;
}
} // namespace

void setApplicationDataFolderOverride (std::string folder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex());
    folderOverride() = std::move (folder);
}

std::string applicationDataFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideMutex());

        // An empty override counts as none, so setting an empty string clears it.
        if (! folderOverride().empty())
            return folderOverride();
    }

    return systemApplicationDataFolder();
}
} // namespace velmor::platform
