/*
 * Gives each console test a namespace of its own and tools to inspect it. SetUp picks a fresh root
 * (a unique name prefix on Windows, a new temporary directory on POSIX) and installs it with
 * setSessionNamespaceRoot; TearDown clears it and, on POSIX, deletes the directory. Peers get that
 * root as their only argument, so they share the test's namespace. namespaceObjects,
 * blockFilePaths and replaceBlockFiles look at or disturb the blocks left there. The free helpers
 * split reply lines into words and poll with deadlines.
 */
#include "console_test_fixture.h"

#include "console/shared_block/block_names.h"
#include "console/shared_block/layouts.h"
#include "velmor/platform/session_namespace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmor::testing
{
namespace
{
// The peer built with this fixture (a sanitizer variant's fixture names the
// peer of its own variant). Under Windows the build's path is a path of the
// build machine: the peer is found beside the test binary instead.
std::string peerPath()
{
    const std::string path = VELMOR_CONSOLE_PEER_PATH;
#ifdef _WIN32
    wchar_t own[MAX_PATH] {};
    const auto length = ::GetModuleFileNameW (nullptr, own, MAX_PATH);
    // With a null module, GetModuleFileNameW gives this test binary's path; the peer's file name
    // from the build path is joined to that directory.
    return (std::filesystem::path (std::wstring (own, length)).parent_path() / std::filesystem::path (path).filename()).string();
#else
    return path;
#endif
}

#ifdef _WIN32
using namespace velmor::console;

template <typename Layout>
void addNames (std::vector<std::string>& names)
{
    // Each layout adds two candidates: its mapping name and its init-lock name, both built with an
    // empty suffix.
    names.push_back (makeMappingName<Layout> (baseNameWithSuffix<Layout> ("")).toStdString());
    names.push_back (initNameWithSuffix<Layout> ("").toStdString());
}

// Whether a mapping or mutex of this "Local\..." name exists in the test's
// namespace.
bool objectExists (const std::string& name)
{
    // The name is resolved into the test's namespace first. A mapping is tried, then a mutex, and
    // each handle is closed at once so the check does not keep the object alive.
    const auto resolved = platform::resolveLocalName (name, platform::NamespaceObject::sharedMemory);
    const std::wstring wide (resolved.path.begin(), resolved.path.end());

    if (HANDLE mapping = ::OpenFileMappingW (FILE_MAP_READ, FALSE, wide.c_str()))
    {
        ::CloseHandle (mapping);
        return true;
    }

    if (HANDLE mutex = ::OpenMutexW (SYNCHRONIZE, FALSE, wide.c_str()))
    {
        ::CloseHandle (mutex);
        return true;
    }

    return false;
}
#endif
} // namespace

void ConsoleTest::SetUp()
{
#ifdef _WIN32
    // A private prefix for every object name of this test (the namespace
    // itself is the session's): the process id and a count keep the tests
    // that CTest runs side by side apart.
    static std::atomic<int> count { 0 };
    root = "velmor-console-test-" + std::to_string (::GetCurrentProcessId()) + "-" + std::to_string (count++) + "-"
         + std::to_string (::GetTickCount64());
#else
    const char* temporary = std::getenv ("TMPDIR");
    // TMPDIR is used only when it is an absolute path, else /tmp. mkdtemp fills in the XXXXXX in
    // place, so pattern becomes the created directory's path.
    std::string pattern = std::string (temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/velmor-console-test-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    root = pattern;
#endif
    platform::setSessionNamespaceRoot (root);
}

void ConsoleTest::TearDown()
{
    platform::setSessionNamespaceRoot ({});
#ifndef _WIN32
    std::error_code ignored;
    // Errors are ignored, so files left by killed peers cannot fail the teardown.
    std::filesystem::remove_all (root, ignored);
#endif
}

std::unique_ptr<PeerProcess> ConsoleTest::startPeer()
{
    // startPeers (1) returns exactly one element, so front() is valid.
    auto peers = startPeers (1);
    return std::move (peers.front());
}

std::vector<std::unique_ptr<PeerProcess>> ConsoleTest::startPeers (int count)
{
    std::vector<std::unique_ptr<PeerProcess>> peers;

    // All peers are launched before any greeting is read, so their start-ups overlap. A peer that
    // never greets adds a non-fatal failure and is still returned.
    for (int i = 0; i < count; ++i)
        peers.push_back (std::make_unique<PeerProcess> (peerPath(), std::vector<std::string> { root }));

    for (auto& peer : peers)
    {
        const auto greeting = peer->readLine (PeerProcess::defaultReplyTimeoutMs);
        EXPECT_TRUE (greeting.has_value() && greeting->rfind ("ready ", 0) == 0) << "peer did not start";
    }

    return peers;
}

std::vector<std::string> ConsoleTest::namespaceObjects() const
{
    std::vector<std::string> names;
#ifdef _WIN32
    std::vector<std::string> candidates;
    addNames<ConnectTestBlock> (candidates);
    addNames<DisconnectBlock> (candidates);
    addNames<DiscoveryRetirementBlock> (candidates);
    addNames<ModelLinkBlock> (candidates);
    addNames<ConsoleToneTestBlock> (candidates);
    addNames<ConsoleCompareTestBlock> (candidates);
    addNames<PsuTestTelemetryBlock> (candidates);

    for (const auto& name : candidates)
        if (objectExists (name))
            names.push_back (name);
#else
    const auto directory = platform::sessionNamespaceDirectory();

    // When the directory cannot be resolved, the list is empty.
    if (directory.ok)
        for (auto& entry : std::filesystem::directory_iterator (directory.path))
            names.push_back (entry.path().filename().string());
#endif
    return names;
}

std::vector<std::string> ConsoleTest::blockFilePaths() const
{
    std::vector<std::string> paths;
#ifndef _WIN32
    const auto directory = platform::sessionNamespaceDirectory();

    if (directory.ok)
        for (const auto& name : namespaceObjects())
            if (name.ends_with (".shm"))
                paths.push_back (directory.path + "/" + name);
#endif
    return paths;
}

int ConsoleTest::replaceBlockFiles (const std::vector<std::string>& namesContaining) const
{
    int replaced = 0;
#ifndef _WIN32
    const auto chosen = [&] (const std::string& path)
    {
        // An empty filter selects every block file; otherwise any text found anywhere in the full
        // path selects it.
        return namesContaining.empty()
            || std::ranges::any_of (namesContaining, [&] (const std::string& text) { return path.find (text) != std::string::npos; });
    };

    for (const auto& path : blockFilePaths())
    {
        // A file that cannot be unlinked is neither recreated nor counted.
        if (! chosen (path) || ::unlink (path.c_str()) != 0)
            continue;

        // O_EXCL fails when another process has already recreated the name, and O_NOFOLLOW refuses
        // a symlink; in both cases the file is not counted.
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            ::close (fd);
            ++replaced;
        }
    }
#else
    static_cast<void> (namesContaining);
#endif
    return replaced;
}

PeerProcess::ProcessId endedPeerProcessId()
{
    return idOfEndedRun (peerPath());
}

std::vector<std::uint64_t> rowTokens (const std::string& reply)
{
    std::vector<std::uint64_t> tokens;
    std::istringstream words (reply);

    // For example, "rows=2 row=7 row=9" gives {7, 9}; "rows=2" is skipped because it does not
    // start with "row=".
    for (std::string word; words >> word;)
        if (word.rfind ("row=", 0) == 0)
            tokens.push_back (std::stoull (word.substr (4)));

    return tokens;
}

std::string replyField (const std::string& reply, const std::string& key)
{
    std::istringstream words (reply);

    // The first matching word wins. Because the key is matched with its "=", key "row" on "rows=2
    // row=7" gives "7".
    for (std::string word; words >> word;)
        if (word.rfind (key + "=", 0) == 0)
            return word.substr (key.size() + 1);

    return {};
}

std::string replyWord (const std::string& reply, int index)
{
    std::istringstream words (reply);
    std::string word;

    // This reads index + 1 words. For example, replyWord ("ok token=5", 1) gives "token=5", and a
    // reply with fewer words gives an empty string.
    for (int i = 0; i <= index; ++i)
        if (! (words >> word))
            return {};

    return word;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // The condition is checked before the deadline, so one that holds at the last poll still
    // returns true.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

std::string openInPeer (PeerProcess& peer, const std::string& kind)
{
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (stateTimeoutMs);

    // The request is always sent at least once. It is repeated only while the first reply word is
    // "initLockTimedOut" and stateTimeoutMs has not passed.
    do
        reply = peer.request ("open " + kind);
    while (replyWord (reply) == "initLockTimedOut" && std::chrono::steady_clock::now() < deadline);

    return reply;
}
} // namespace velmor::testing
