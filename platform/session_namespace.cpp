#include "velmor/platform/session_namespace.h"

#include "session_namespace_system.h"

#include <mutex>

namespace velmor::platform
{
namespace
{
constexpr std::string_view localPrefix = "Local\\";

// The systems allow longer names, but nothing of ours comes near this.
constexpr std::size_t maxObjectNameLength = 200;

std::mutex& rootMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& rootOverride()
{
    static std::string root;
    return root;
}

// "Local\" is the one backslash a name has; Windows would read another as a
// namespace of its own.
bool isAcceptableObjectName (std::string_view name)
{
    if (name.empty() || name.size() > maxObjectNameLength)
        return false;

    for (const char c : name)
        if (c == '\\' || c == '\0')
            return false;

    return detail::isAcceptableOnThisSystem (name);
}
} // namespace

std::string detail::sessionNamespaceRoot()
{
    const std::lock_guard<std::mutex> lock (rootMutex());
    return rootOverride();
}

void setSessionNamespaceRoot (std::string root)
{
    const std::lock_guard<std::mutex> lock (rootMutex());
    rootOverride() = std::move (root);
}

NamespacePath resolveLocalName (std::string_view name, NamespaceObject kind)
{
    NamespacePath result;

    if (name.substr (0, localPrefix.size()) != localPrefix)
    {
        result.error = "only names in the Local namespace are supported: " + std::string (name);
        return result;
    }

    const auto objectName = name.substr (localPrefix.size());

    if (! isAcceptableObjectName (objectName))
    {
        result.error = "unusable object name: " + std::string (name);
        return result;
    }

    return detail::placeInNamespace (objectName, kind);
}
} // namespace velmor::platform
