#include "velmor/platform/file_install.h"

#include "win32_text.h"

#include <windows.h>

namespace velmor::platform
{
InstallResult installFileWithoutReplacing (const std::string& source, const std::string& target) noexcept
{
    try
    {
        const auto from = wideFromUtf8 (source);
        const auto to = wideFromUtf8 (target);

        if (from.empty() || to.empty())
            return InstallResult::failed;

        // Without MOVEFILE_REPLACE_EXISTING the move refuses any existing
        // name; within one folder it is a rename.
        if (::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            return InstallResult::installed;

        const auto error = ::GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? InstallResult::targetExists
                                                                           : InstallResult::failed;
    }
    catch (...)
    {
        return InstallResult::failed;
    }
}

bool isRegularFile (const std::string& path) noexcept
{
    try
    {
        const auto wide = wideFromUtf8 (path);

        if (wide.empty())
            return false;

        const auto attributes = ::GetFileAttributesW (wide.c_str());

        // Folders and devices are not; a reparse point (a link) is followed
        // only by the file reads that come after, so it is refused here.
        return attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }
    catch (...)
    {
        return false;
    }
}

bool writeNewFile (const std::string& path, const void* data, std::size_t size) noexcept
{
    try
    {
        const auto wide = wideFromUtf8 (path);

        if (wide.empty())
            return false;

        // CREATE_NEW: never an existing name; a reparse point there is an
        // existing name too.
        HANDLE file = ::CreateFileW (wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (file == INVALID_HANDLE_VALUE)
            return false;

        bool ok = true;
        const auto* bytes = static_cast<const char*> (data);
        std::size_t written = 0;

        while (ok && written < size)
        {
            const auto chunk = static_cast<DWORD> (size - written > 0x40000000u ? 0x40000000u : size - written);
            DWORD n = 0;
            ok = ::WriteFile (file, bytes + written, chunk, &n, nullptr) && n > 0;
            written += n;
        }

        ok = ok && ::FlushFileBuffers (file);
        ok = ::CloseHandle (file) && ok;

        if (! ok)
            ::DeleteFileW (wide.c_str());

        return ok;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace velmor::platform
