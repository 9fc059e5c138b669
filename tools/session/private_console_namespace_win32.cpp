#include "private_console_namespace.h"

#include "velmor/platform/session_namespace.h"

#include <stdexcept>
#include <string>

#include <windows.h>

namespace velmor::session
{
// The system frees the console link's named objects with their last handle,
// so nothing is left to remove afterwards; only the prefix is private.
PrivateConsoleNamespace::PrivateConsoleNamespace()
{
    const std::string variable (platform::sessionNamespaceRootVariable);
    const auto prefix = "velmor-session-" + std::to_string (::GetCurrentProcessId()) + "-" + std::to_string (::GetTickCount64());

    if (! ::SetEnvironmentVariableA (variable.c_str(), prefix.c_str()))
        throw std::runtime_error ("cannot name a private namespace for the console link");
}

PrivateConsoleNamespace::~PrivateConsoleNamespace() = default;
} // namespace velmor::session
