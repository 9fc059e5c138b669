#pragma once

#include <string>
#include <string_view>

namespace velmor::platform
{
// The session-local namespace in which named blocks and named locks live.
// Names are written as on Windows, "Local\" followed by the object's name;
// on POSIX systems each name becomes a file in one per-user directory
// (mode 0700) that also carries the pid-namespace identity, so that processes
// which could not judge each other's liveness never meet.
struct NamespacePath
{
    bool ok = false;
    std::string path;  // the file for the object when ok
    std::string error; // why the name or the namespace was refused otherwise
};

// Kinds of object in the namespace; each maps to its own file name, so a lock
// and a block may share a name as on Windows they may not, without harm.
enum class NamespaceObject
{
    sharedMemory,
    lock
};

// Resolves a "Local\..." name to its file, making and checking the
// namespace directory on the way (a real directory, owned by this user, with
// no access for anyone else). Anything else is refused.
NamespacePath resolveLocalName (std::string_view name, NamespaceObject kind);

// The namespace directory itself (made and checked as above).
NamespacePath sessionNamespaceDirectory();

// Puts the namespace directory under another root instead of
// $XDG_RUNTIME_DIR or /dev/shm, for this whole process; an empty root
// restores the default. Tests use this to keep every run apart; set it before
// anything is opened.
void setSessionNamespaceRoot (std::string root);

// On Windows a process that set no root takes the one named by this
// environment variable, if any: how a test that loads the plug-ins as modules
// keeps their objects apart (on POSIX systems it points XDG_RUNTIME_DIR at a
// directory of its own instead).
inline constexpr std::string_view sessionNamespaceRootVariable = "VELMOR_SESSION_NAMESPACE_ROOT";
} // namespace velmor::platform
