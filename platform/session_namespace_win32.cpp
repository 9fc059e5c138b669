#include "platform/session_namespace.h"

#include <mutex>

namespace velmor::platform
{
namespace
{
constexpr std::string_view localPrefix = "Local\\";

// Kernel object names may be longer, but nothing of ours comes near this.
constexpr std::size_t maxObjectNameLength = 200;

std::mutex& prefixMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& privatePrefix()
{
    static std::string prefix;
    return prefix;
}

std::string currentPrefix()
{
    const std::lock_guard<std::mutex> lock (prefixMutex());
    return privatePrefix();
}

bool isAcceptableObjectName (std::string_view name)
{
    if (name.empty() || name.size() > maxObjectNameLength)
        return false;

    // "Local\" is the one backslash a name has; the system would read another
    // as a namespace of its own.
    for (const char c : name)
        if (c == '\\' || c == '\0')
            return false;

    return true;
}
} // namespace

// The system's own "Local\" namespace is already private to the logon
// session. A test's root becomes a prefix of every object name in it, so
// that tests running side by side never meet each other's objects.
void setSessionNamespaceRoot (std::string root)
{
    for (auto& c : root)
        if (c == '\\' || c == '/' || c == ':')
            c = '-';

    const std::lock_guard<std::mutex> lock (prefixMutex());
    privatePrefix() = root.empty() ? std::string() : root + ".";
}

NamespacePath sessionNamespaceDirectory()
{
    NamespacePath result;
    result.ok = true;
    result.path = std::string (localPrefix) + currentPrefix();
    return result;
}

NamespacePath resolveLocalName (std::string_view name, NamespaceObject)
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

    result.ok = true;
    result.path = std::string (localPrefix) + currentPrefix() + std::string (objectName);
    return result;
}
} // namespace velmor::platform
