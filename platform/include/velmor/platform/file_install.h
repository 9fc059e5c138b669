#pragma once

#include <cstddef>
#include <string>

namespace velmor::platform
{
enum class InstallResult
{
    installed,    // the file now has the target name; the source name is gone
    targetExists, // something (a file, a folder, a dangling link) has that name
    failed        // any other failure; nothing changed
};

// Gives the file at `source` the name `target` in one step, unless an entry
// of that name exists: two processes installing under one name can never
// overwrite each other. Both paths must lie on the same file system (in
// practice: in the same folder).
InstallResult installFileWithoutReplacing (const std::string& source, const std::string& target) noexcept;

// Whether the path names a regular file (after following links). Pipes,
// devices and sockets are not: reading one could block or never end.
bool isRegularFile (const std::string& path) noexcept;

// Creates a new file (never an existing name, never through a link), writes
// all bytes, forces them to the storage device and closes it. On any failure
// the file is removed again and false returned.
bool writeNewFile (const std::string& path, const void* data, std::size_t size) noexcept;
} // namespace velmor::platform
