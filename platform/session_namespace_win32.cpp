#include "platform/session_namespace.h"

#include "platform/session_namespace_system.h"

namespace velmor::platform
{
namespace
{
// The system's own "Local\" namespace is already private to the logon
// session. A test's root becomes a prefix of every object name in it, so
// that tests running side by side never meet each other's objects.
std::string currentPrefix()
{
    auto root = detail::sessionNamespaceRoot();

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
