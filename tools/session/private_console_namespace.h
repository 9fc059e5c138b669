#pragma once

// The session's own console namespace, so that the session's strips and bus
// meet only each other (not the instances of a host running beside it) and
// leave nothing behind: on Linux a private folder for the console link's
// shared memory (XDG_RUNTIME_DIR), on Windows a private prefix of its object
// names. Set for the whole process, the loaded modules included, before any
// of them is loaded. One body per system (private_console_namespace_posix.cpp,
// private_console_namespace_win32.cpp).

#include <filesystem>

namespace velmor::session
{
class PrivateConsoleNamespace
{
public:
    // Throws std::runtime_error when no private place can be made.
    PrivateConsoleNamespace();
    ~PrivateConsoleNamespace();

    PrivateConsoleNamespace (const PrivateConsoleNamespace&) = delete;
    PrivateConsoleNamespace& operator= (const PrivateConsoleNamespace&) = delete;

private:
    std::filesystem::path folder;
};
} // namespace velmor::session
