/*
 * Gives the process a private runtime folder: a fresh temporary directory set as XDG_RUNTIME_DIR,
 * replacing any inherited value, and removed with all its contents on destruction.
 */
#include "private_console_namespace.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velmor::session
{
PrivateConsoleNamespace::PrivateConsoleNamespace()
{
    auto pattern = (std::filesystem::temp_directory_path() / "velmor-session-XXXXXX").string();

    // mkdtemp replaces XXXXXX in the buffer itself and creates the folder readable only by its
    // owner.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a private folder for the console link in " + std::filesystem::temp_directory_path().string());

    folder = pattern;
    ::setenv ("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

PrivateConsoleNamespace::~PrivateConsoleNamespace()
{
    std::error_code ignored;
    // Removal errors are ignored, so the destructor never throws.
    std::filesystem::remove_all (folder, ignored);
}
} // namespace velmor::session
