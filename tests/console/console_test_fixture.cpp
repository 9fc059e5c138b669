/*
 * Runs each console test inside a private temporary namespace root that peer processes share,
 * since each peer gets that root as its only argument. SetUp must therefore run before startPeer
 * or startPeers, and TearDown clears the root before deleting the directory. Peers are
 * console_peer processes whose first line must begin with "ready ". Free helpers parse
 * space-separated reply lines, poll a condition until a deadline, read a process's state from
 * /proc, and replace the namespace's .shm files under running processes.
 */
#include "console_test_fixture.h"

#include "platform/session_namespace.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace velmor::testing
{
namespace
{
// The peer built with these tests, unless VELMOR_CONSOLE_PEER names another:
// an ASan variant runs these same test objects against its own instrumented
// peer.
const char* peerPath()
{
    // An unset or empty variable falls back to the peer path fixed at build time.
    const char* chosen = std::getenv ("VELMOR_CONSOLE_PEER");
    return chosen != nullptr && chosen[0] != '\0' ? chosen : VELMOR_CONSOLE_PEER_PATH;
}
} // namespace

void ConsoleTest::SetUp()
{
    const char* temporary = std::getenv ("TMPDIR");
    // TMPDIR is used only when it is an absolute path; otherwise /tmp. mkdtemp rewrites the
    // trailing XXXXXX in place, so the string's own buffer is passed.
    std::string pattern = std::string (temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/velmor-console-test-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    root = pattern;
    platform::setSessionNamespaceRoot (root);
}

void ConsoleTest::TearDown()
{
    // The namespace root is reset before the files go, and remove_all errors are ignored so
    // cleanup cannot fail a test.
    platform::setSessionNamespaceRoot ({});
    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
}

std::unique_ptr<PeerProcess> ConsoleTest::startPeer()
{
    auto peers = startPeers (1);
    return std::move (peers.front());
}

std::vector<std::unique_ptr<PeerProcess>> ConsoleTest::startPeers (int count)
{
    std::vector<std::unique_ptr<PeerProcess>> peers;

    // Every peer is launched before any greeting is read, so start-ups overlap; a missing or wrong
    // greeting adds a non-fatal failure, and the peer is still returned.
    for (int i = 0; i < count; ++i)
        peers.push_back (std::make_unique<PeerProcess> (peerPath(), std::vector<std::string> { root }));

    for (auto& peer : peers)
    {
        const auto greeting = peer->readLine (PeerProcess::defaultReplyTimeoutMs);
        EXPECT_TRUE (greeting.has_value() && greeting->rfind ("ready ", 0) == 0) << "peer did not start";
    }

    return peers;
}

std::vector<std::string> ConsoleTest::namespaceFiles() const
{
    std::vector<std::string> names;
    const auto directory = platform::sessionNamespaceDirectory();

    if (directory.ok)
        for (auto& entry : std::filesystem::directory_iterator (directory.path))
            names.push_back (entry.path().filename().string());

    return names;
}

int ConsoleTest::replaceBlockFiles() const
{
    const auto directory = platform::sessionNamespaceDirectory();
    int replaced = 0;

    if (! directory.ok)
        return replaced;

    for (const auto& name : namespaceFiles())
    {
        if (! name.ends_with (".shm"))
            continue;

        const auto path = directory.path + "/" + name;

        // Only a file that was unlinked is recreated, as an empty file under the same name, so
        // processes mapping the old file keep it while new openers find a fresh one; O_EXCL and
        // O_NOFOLLOW make creation fail rather than reuse whatever reappeared at the path. Only
        // files both removed and recreated are counted.
        if (::unlink (path.c_str()) != 0)
            continue;

        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            ::close (fd);
            ++replaced;
        }
    }

    return replaced;
}

std::vector<std::uint64_t> rowTokens (const std::string& reply)
{
    std::vector<std::uint64_t> tokens;
    std::istringstream words (reply);

    // Each word starting with row= adds its numeric suffix, so "ok row=5 row=9" gives {5, 9};
    // stoull throws on a non-numeric suffix.
    for (std::string word; words >> word;)
        if (word.rfind ("row=", 0) == 0)
            tokens.push_back (std::stoull (word.substr (4)));

    return tokens;
}

std::string replyField (const std::string& reply, const std::string& key)
{
    std::istringstream words (reply);

    // The first word starting with key followed by '=' wins, so key "id" matches "id=3" but not
    // "pid=3".
    for (std::string word; words >> word;)
        if (word.rfind (key + "=", 0) == 0)
            return word.substr (key.size() + 1);

    return {};
}

std::string replyWord (const std::string& reply, int index)
{
    std::istringstream words (reply);
    std::string word;

    // Reads index + 1 words and keeps the last; with fewer words the result is empty. For "done 50
    // 0", index 2 gives "0".
    for (int i = 0; i <= index; ++i)
        if (! (words >> word))
            return {};

    return word;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // The condition is tested before the deadline, so one already true returns true at once even
    // with a zero timeout; between tests the loop sleeps 2 ms.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

bool waitUntilZombie (pid_t processId, int timeoutMs)
{
    return waitUntil ([processId]
                      {
                          std::ifstream stat ("/proc/" + std::to_string (processId) + "/stat");
                          std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
                          const auto closing = text.rfind (')');
                          // The command name in the stat line is in parentheses and may itself
                          // contain ')', so the last one is used; the state letter sits one space
                          // after it, hence closing + 2, and 'Z' marks a zombie. A missing file
                          // reads as empty text and gives false.
                          return closing != std::string::npos && closing + 2 < text.size() && text[closing + 2] == 'Z';
                      },
                      timeoutMs);
}

std::string openInPeer (PeerProcess& peer, const std::string& kind)
{
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (stateTimeoutMs);

    // Repeats the open while the peer answers initLockTimedOut and stateTimeoutMs has not passed;
    // the last reply is returned whatever it is.
    do
        reply = peer.request ("open " + kind);
    while (replyWord (reply) == "initLockTimedOut" && std::chrono::steady_clock::now() < deadline);

    return reply;
}
} // namespace velmor::testing
