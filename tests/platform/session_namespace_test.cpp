/*
 * Tests how session-local names resolve. On POSIX a name becomes a file in a directory under the
 * fixture's root, named for the pid namespace, which must be a directory of mode 0700 owned by
 * this user. On Windows a name stays in the system's Local namespace with the root as a prefix;
 * with no root set, the root comes from an environment variable. Malformed names are refused on
 * both, and a directory that fails the checks is refused until it is removed.
 */
#include "platform_test_fixture.h"

#include "velmor/platform/session_namespace.h"

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velmor::platform;
using velmor::testing::PlatformTest;

// Where names live on POSIX: files in a private directory.
#ifndef _WIN32
TEST_F (PlatformTest, NamespaceDirectoryIsPrivateAndNamedForUserAndPidNamespace)
{
    const auto directory = sessionNamespaceDirectory();
    ASSERT_TRUE (directory.ok) << directory.error;

    struct stat info;
    ASSERT_EQ (::lstat (directory.path.c_str(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    // Only the owner's bits are set: no access at all for the group or others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::geteuid());

    struct stat pidNamespace;
    ASSERT_EQ (::stat ("/proc/self/ns/pid", &pidNamespace), 0);
    // The inode of /proc/self/ns/pid identifies the pid namespace, so the directory's name changes
    // whenever the pid namespace does.
    EXPECT_EQ (directory.path, root + "/velmor-console-p" + std::to_string (pidNamespace.st_ino));
}

TEST_F (PlatformTest, LocalNamesMapToFilesOfTheirKind)
{
    const auto block = resolveLocalName ("Local\\VelmorConnectTestV1-1447248708-1-30736", NamespaceObject::sharedMemory);
    const auto lock = resolveLocalName ("Local\\VelmorConnectTestInitV1", NamespaceObject::lock);
    ASSERT_TRUE (block.ok);
    ASSERT_TRUE (lock.ok);
    EXPECT_EQ (block.path, sessionNamespaceDirectory().path + "/VelmorConnectTestV1-1447248708-1-30736.shm");
    EXPECT_EQ (lock.path, sessionNamespaceDirectory().path + "/VelmorConnectTestInitV1.lock");
    // The kind adds its own suffix (.lock or .shm), so a lock and a block of the same name never
    // share a file.
    EXPECT_NE (resolveLocalName ("Local\\Same", NamespaceObject::lock).path,
               resolveLocalName ("Local\\Same", NamespaceObject::sharedMemory).path);
}

#else
TEST_F (PlatformTest, LocalNamesStayInTheSessionNamespaceWithTheTestsOwnPrefix)
{
    const auto block = resolveLocalName ("Local\\VelmorConnectTestV1-1447248708-1-30736", NamespaceObject::sharedMemory);
    ASSERT_TRUE (block.ok);
    // The mapping is "Local\" + root + "." + the part after "Local\".
    EXPECT_EQ (block.path, "Local\\" + root + ".VelmorConnectTestV1-1447248708-1-30736");

    // An empty root drops the prefix entirely.
    setSessionNamespaceRoot ({});
    EXPECT_EQ (resolveLocalName ("Local\\VelmorConnectTestInitV1", NamespaceObject::lock).path, "Local\\VelmorConnectTestInitV1")
        << "the system's own namespace, as it stands, in production";
}

// How a host's tests reach the modules they load: the root named in the
// environment, unless the process set one of its own.
TEST_F (PlatformTest, AProcessWithoutARootOfItsOwnTakesTheOneNamedInTheEnvironment)
{
    const std::string variable (sessionNamespaceRootVariable);
    // The variable is set while the fixture's root is still in place, so the first resolve shows
    // that the process's own root wins.
    ASSERT_TRUE (::SetEnvironmentVariableA (variable.c_str(), "from-environment"));
    const auto named = resolveLocalName ("Local\\VelmorConnectTestInitV1", NamespaceObject::lock).path;
    // After the process root is cleared, the next resolve reads the variable, so the environment
    // is consulted when a name is resolved.
    setSessionNamespaceRoot ({});
    const auto unnamed = resolveLocalName ("Local\\VelmorConnectTestInitV1", NamespaceObject::lock).path;
    ::SetEnvironmentVariableA (variable.c_str(), nullptr);

    EXPECT_EQ (named, "Local\\" + root + ".VelmorConnectTestInitV1");
    EXPECT_EQ (unnamed, "Local\\from-environment.VelmorConnectTestInitV1");
}
#endif

TEST_F (PlatformTest, UnusableNamesAreRefused)
{
    // The names cover a missing or wrong prefix, an empty rest, a backslash inside, a lowercase
    // prefix and, on POSIX, a slash, a parent-directory entry and a leading dot.
    for (const char* name : { "VelmorConnectTestV1", "Global\\VelmorConnectTestV1", "Local\\", "Local\\a\\b",
                              "local\\lowercase"
#ifndef _WIN32
                              // Names of files with a meaning of their own.
                              , "Local\\a/b", "Local\\..", "Local\\.hidden"
#endif
                            })
    {
        const auto resolved = resolveLocalName (name, NamespaceObject::sharedMemory);
        EXPECT_FALSE (resolved.ok) << name;
        EXPECT_FALSE (resolved.error.empty()) << name;
    }

    // A 300-character name is refused for its length alone.
    EXPECT_FALSE (resolveLocalName ("Local\\" + std::string (300, 'x'), NamespaceObject::lock).ok);
}

#ifndef _WIN32
TEST_F (PlatformTest, ANamespaceDirectoryThatIsNotPrivateOrNotADirectoryIsRefused)
{
    const auto expectedPath = sessionNamespaceDirectory().path;
    // sessionNamespaceDirectory made the directory on the line above; removing it leaves the path
    // empty for each case to fill with its own object.
    ASSERT_EQ (::rmdir (expectedPath.c_str()), 0);

    const auto other = root + "/elsewhere";
    ASSERT_EQ (::mkdir (other.c_str(), 0700), 0);

    const struct
    {
        const char* name;
        void (*make) (const std::string& path, const std::string& other);
    } cases[] = {
        { "readable by others", [] (const std::string& path, const std::string&) { ::mkdir (path.c_str(), 0755); } },
        { "writable by the group", [] (const std::string& path, const std::string&) { ::mkdir (path.c_str(), 0770); ::chmod (path.c_str(), 0770); } },
        { "a symbolic link to a private directory", [] (const std::string& path, const std::string& target) { ::symlink (target.c_str(), path.c_str()); } },
        { "a plain file", [] (const std::string& path, const std::string&) { std::ofstream (path) << "x"; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.make (expectedPath, other);

        const auto directory = sessionNamespaceDirectory();
        EXPECT_FALSE (directory.ok);
        EXPECT_FALSE (directory.error.empty());
        // Resolving a name goes through the same directory check, so it fails as well.
        EXPECT_FALSE (resolveLocalName ("Local\\Anything", NamespaceObject::sharedMemory).ok);

        struct stat info;
        ASSERT_EQ (::lstat (expectedPath.c_str(), &info), 0);

        // lstat does not follow the symbolic link, so the link itself is unlinked and the private
        // target stays. Removing the object restores an empty path for the next case.
        if (S_ISDIR (info.st_mode))
            ::rmdir (expectedPath.c_str());
        else
            ::unlink (expectedPath.c_str());
    }

    // Once the path is empty again, the directory is made anew and passes the checks.
    EXPECT_TRUE (sessionNamespaceDirectory().ok) << "made afresh once the odd object is gone";
}
#endif
