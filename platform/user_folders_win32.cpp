#include "system_folders.h"

#include "win32_text.h"

#include <windows.h>
#include <shlobj.h>

namespace velmor::platform
{
std::string systemApplicationDataFolder()
{
    // The user's roaming application-data folder; not created when missing.
    wchar_t path[MAX_PATH] {};

    if (! ::SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return {};

    return utf8FromWide (path);
}
} // namespace velmor::platform
