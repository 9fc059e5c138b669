#include "velmor/platform/session_namespace.h"

#include "session_namespace_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::platform
{
namespace
{
// Processes in different pid namespaces cannot see each other's ids, so each
// pid namespace gets its own directory. The namespace is told by the inode of
// /proc/self/ns/pid; without /proc all such processes share "0".
unsigned long long pidNamespaceIdentity()
{
    struct stat info;

    if (::stat ("/proc/self/ns/pid", &info) != 0)
        return 0;

    return static_cast<unsigned long long> (info.st_ino);
}

std::string systemError (const char* what, const std::string& path)
{
    return std::string (what) + " " + path + ": " + std::strerror (errno);
}

NamespacePath makeNamespaceDirectory()
{
    const uid_t user = ::geteuid();
    std::string root = detail::sessionNamespaceRoot();

    std::string directoryName = "velmor-console-p" + std::to_string (pidNamespaceIdentity());

    if (root.empty())
    {
        const char* runtimeDirectory = std::getenv ("XDG_RUNTIME_DIR");

        if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/')
        {
            root = runtimeDirectory;
        }
        else
        {
            // /dev/shm is shared by every user: the user id in the name keeps
            // users apart, the ownership check below keeps them out.
            root = "/dev/shm";
            directoryName = "velmor-console-u" + std::to_string (user) + "-p" + std::to_string (pidNamespaceIdentity());
        }
    }

    NamespacePath result;
    result.path = root + "/" + directoryName;

    if (::mkdir (result.path.c_str(), 0700) == 0)
    {
        // A restrictive umask may have taken the owner's own rights away.
        ::chmod (result.path.c_str(), 0700);
    }
    else if (errno != EEXIST)
    {
        result.error = systemError ("cannot create", result.path);
        return result;
    }

    struct stat info;

    if (::lstat (result.path.c_str(), &info) != 0)
    {
        result.error = systemError ("cannot inspect", result.path);
        return result;
    }

    if (! S_ISDIR (info.st_mode))
        result.error = result.path + " is not a directory";
    else if (info.st_uid != user)
        result.error = result.path + " belongs to another user";
    else if ((info.st_mode & 0777) != 0700)
        result.error = result.path + " is not private to its owner (mode must be 0700)";
    else
        result.ok = true;

    return result;
}
} // namespace

// Each name is a file in the namespace directory: no separators, and nothing
// hidden (no "." or "..").
bool detail::isAcceptableOnThisSystem (std::string_view objectName)
{
    return objectName.front() != '.' && objectName.find ('/') == std::string_view::npos;
}

NamespacePath detail::placeInNamespace (std::string_view objectName, NamespaceObject kind)
{
    auto result = makeNamespaceDirectory();

    if (result.ok)
    {
        result.path.push_back ('/');
        result.path.append (objectName);
        result.path.append (kind == NamespaceObject::lock ? ".lock" : ".shm");
    }

    return result;
}

NamespacePath sessionNamespaceDirectory()
{
    return makeNamespaceDirectory();
}
} // namespace velmor::platform
