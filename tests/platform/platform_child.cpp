/*
 * Plays the other process of the cross-process platform tests. runChild reads a command and a
 * namespace root from the arguments after the child flag, then takes an init lock or a shared
 * block. It answers one line on standard output and keeps what it took until its standard input
 * ends, so the parent decides when it lets go: by closing the input, or by killing it. startChild
 * puts the child flag first and starts this same binary again through PeerProcess.
 */
#include "platform_child.h"

#include "velmor/platform/named_init_lock.h"
#include "velmor/platform/process_identity.h"
#include "velmor/platform/session_namespace.h"
#include "velmor/platform/shared_memory_block.h"

#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velmor::testing
{
namespace
{
std::string ownPath()
{
#ifdef _WIN32
    wchar_t path[MAX_PATH] {};
    // The returned length trims the zero-filled buffer, so the path carries no trailing nulls.
    const auto length = ::GetModuleFileNameW (nullptr, path, MAX_PATH);
    return std::filesystem::path (std::wstring (path, length)).string();
#else
    return std::filesystem::read_symlink ("/proc/self/exe").string();
#endif
}

void answer (const std::string& line)
{
    // std::endl flushes, so the parent's readLine gets the answer while the child is still waiting
    // on its input.
    std::cout << line << std::endl;
}

// Holds on until the test closes the input (or ends).
void holdUntilInputEnds()
{
    // Lines read are thrown away; the loop ends only when the parent closes the pipe or the child
    // is ended.
    for (std::string line; std::getline (std::cin, line);)
    {
    }
}
} // namespace

int runChild (int argc, char** argv)
{
#ifdef _WIN32
    ::_setmode (::_fileno (stdin), _O_BINARY);
    ::_setmode (::_fileno (stdout), _O_BINARY);
#endif

    // Without both a command and a root the child answers nothing and exits with 2, the same code
    // as an unknown command.
    if (argc < 2)
        return 2;

    const std::string command = argv[0];
    // The root must be set before any name is resolved, so the child's names land in the parent
    // test's namespace.
    platform::setSessionNamespaceRoot (argv[1]);

    if (command == "pid")
    {
        answer (std::to_string (platform::currentProcessId()));
        holdUntilInputEnds();
        return 0;
    }

    if (command == "hold-lock" && argc >= 3)
    {
        platform::NamedInitLock lock (argv[2], 5000);
        answer (lock.isHeld() ? "held" : "not-held " + lock.getError());
        holdUntilInputEnds();
        return 0;
    }

    if (command == "hold-block" && argc >= 6)
    {
        platform::SharedMemoryBlock block;
        const auto result = block.open (argv[2], argv[3], std::stoul (argv[4]), 5000, nullptr);

        if (result != platform::BlockOpenResult::opened)
        {
            answer (std::string ("not-held ") + platform::toString (result));
            return 1;
        }

        auto* bytes = static_cast<unsigned char*> (block.data());
        // A block this child made itself reads "held 0", since new blocks are zero-filled.
        answer ("held " + std::to_string (bytes[0]));
        bytes[0] = static_cast<unsigned char> (std::stoi (argv[5]));
        answer ("written");
        holdUntilInputEnds();
        return 0;
    }

    answer ("unknown command " + command);
    return 2;
}

std::unique_ptr<PeerProcess> startChild (const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { childFlag };
    all.insert (all.end(), arguments.begin(), arguments.end());
    // On POSIX ownPath reads /proc/self/exe, so this relies on a Linux-style /proc.
    return std::make_unique<PeerProcess> (ownPath(), all);
}
} // namespace velmor::testing
