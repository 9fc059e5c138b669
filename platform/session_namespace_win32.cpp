#include "velmor/platform/session_namespace.h"

#include "session_namespace_system.h"
#include "win32_text.h"

#include <windows.h>

namespace velmor::platform
{
namespace
{
// A process that hosts the plug-ins as loaded modules cannot reach the root
// inside them; it names one in its environment instead, which the modules
// read (as POSIX processes name theirs with XDG_RUNTIME_DIR). The root set
// in the process itself comes first.
std::string environmentRoot()
{
    wchar_t value[256] {};
    const auto length = ::GetEnvironmentVariableW (wideFromUtf8 (sessionNamespaceRootVariable).c_str(), value, 256);

    if (length == 0 || length >= 256)
        return {};

    return utf8FromWide (std::wstring_view (value, length));
}

// The system's own "Local\" namespace is already private to the logon
// session. A test's root becomes a prefix of every object name in it, so
// that tests running side by side never meet each other's objects.
std::string currentPrefix()
{
    auto root = detail::sessionNamespaceRoot();

    if (root.empty())
        root = environmentRoot();

    for (auto& c : root)
        if (c == '\\' || c == '/' || c == ':')
            c = '-';

    return root.empty() ? std::string() : root + ".";
}
} // namespace

bool detail::isAcceptableOnThisSystem (std::string_view)
{
    return true;
}

NamespacePath detail::placeInNamespace (std::string_view objectName, NamespaceObject)
{
    NamespacePath result;
    result.ok = true;
    result.path = "Local\\" + currentPrefix() + std::string (objectName);
    return result;
}

NamespacePath sessionNamespaceDirectory()
{
    NamespacePath result;
    result.ok = true;
    result.path = "Local\\" + currentPrefix();
    return result;
}
} // namespace velmor::platform
