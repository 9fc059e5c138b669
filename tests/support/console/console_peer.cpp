// A console-link participant in a process of its own, driven line by line over
// stdin/stdout by the multi-process tests. argv[1] is the namespace root the
// test uses. Each command gets exactly one reply line.

#include "connection_peer_commands.h"
#include "hostile_writer.h"
#include "membership_peer_commands.h"
#include "parent_process.h"

#include "console/shared_block/block_names.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/entry_claims.h"
#include "console/shared_block/layouts.h"
#include "console/shared_block/owner_tokens.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"
#include "console/shared_block/sweeps.h"
#include "velmor/platform/named_init_lock.h"
#include "velmor/platform/session_namespace.h"
#include "velmor/platform/shared_memory_block.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using namespace velmor;
using namespace velmor::console;

#ifndef _WIN32
// Present only when a sanitizer's runtime is linked in.
extern "C" void __asan_init() __attribute__ ((weak));
extern "C" void __tsan_init() __attribute__ ((weak));
#endif

namespace
{
struct BlockKind
{
    const char* keyword;
    std::size_t size;
    void (*open) (SharedBlock&, const juce::String& suffix);
    bool (*isInitial) (const unsigned char* bytes, std::size_t& badOffset);
};

template <typename Layout>
void openKind (SharedBlock& block, const juce::String& suffix)
{
    openBlock<Layout> (block, baseNameWithSuffix<Layout> (suffix), initNameWithSuffix<Layout> (suffix));
}

// Compares a block with what a fresh one holds: the header, zeros, and the
// layout's initial entries.
template <typename Layout>
bool isInitialContents (const unsigned char* bytes, std::size_t& badOffset)
{
    static const std::vector<unsigned char> expected = []
    {
        std::vector<unsigned char> image (sizeof (Layout), 0);
        auto& layout = *reinterpret_cast<Layout*> (image.data());
        layout.header.magic = Layout::expectedMagic;
        layout.header.version = Layout::expectedVersion;

        if constexpr (std::is_same_v<Layout, ModelLinkBlock>)
            for (auto& entry : layout.entries)
                entry.modelIndex = entry.requestedModel = entry.protectCommand = -1;

        if constexpr (std::is_same_v<Layout, ConsoleToneTestBlock>)
            for (auto& entry : layout.entries)
                entry.aliveAmount = 1.0f;

        return image;
    }();

    for (std::size_t i = 0; i < sizeof (Layout); ++i)
    {
        if (bytes[i] != expected[i])
        {
            badOffset = i;
            return false;
        }
    }

    return true;
}

template <typename Layout>
BlockKind kind (const char* keyword)
{
    return { keyword, sizeof (Layout), &openKind<Layout>, &isInitialContents<Layout> };
}

const std::vector<BlockKind>& kinds()
{
    static const std::vector<BlockKind> all {
        kind<ConnectTestBlock> ("connect"),
        kind<DisconnectBlock> ("disconnect"),
        kind<DiscoveryRetirementBlock> ("retirement"),
        kind<ModelLinkBlock> ("modellink"),
        kind<ConsoleToneTestBlock> ("tone"),
        kind<ConsoleCompareTestBlock> ("compare"),
        kind<PsuTestTelemetryBlock> ("telemetry"),
    };
    return all;
}

const BlockKind* findKind (const std::string& keyword)
{
    for (auto& k : kinds())
        if (keyword == k.keyword)
            return &k;

    return nullptr;
}

class Peer
{
public:
    std::string handle (const std::string& line)
    {
        std::istringstream in (line);
        std::string command;
        in >> command;

        if (command == "pid")
            return std::to_string (currentProcessId());

        if (command == "open")
        {
            std::string keyword, suffix;
            in >> keyword >> suffix;
            auto* k = findKind (keyword);

            if (k == nullptr)
                return "error unknown block";

            auto& block = blocks[keyword];
            k->open (block, juce::String (suffix));
            const auto* header = static_cast<BlockHeader*> (block.view());
            std::ostringstream reply;
            reply << platform::toString (block.getOpenResult()) << " init=" << (block.initialisedHere() ? 1 : 0)
                  << " magic=" << (header != nullptr ? loadWord (header->magic) : 0u)
                  << " version=" << (header != nullptr ? loadWord (header->version) : 0u);
            return reply.str();
        }

        if (command == "check-initial")
        {
            std::string keyword;
            in >> keyword;
            auto* k = findKind (keyword);
            auto* view = blockView (keyword);

            if (k == nullptr || view == nullptr)
                return "error not open";

            std::size_t bad = 0;
            return k->isInitial (static_cast<const unsigned char*> (view), bad) ? "ok" : "bad " + std::to_string (bad);
        }

        if (command == "close")
        {
            std::string keyword;
            in >> keyword;
            blocks.erase (keyword);
            return "closed";
        }

        if (command == "set64" || command == "get64" || command == "set32" || command == "get32")
        {
            std::string keyword;
            std::size_t offset = 0;
            unsigned long long value = 0;
            in >> keyword >> offset >> value;
            auto* view = static_cast<unsigned char*> (keyword == "raw" ? raw.data() : blockView (keyword));

            if (view == nullptr)
                return "error not open";

            if (command == "set64")
                storeWord (*reinterpret_cast<std::uint64_t*> (view + offset), static_cast<std::uint64_t> (value));
            else if (command == "set32")
                storeWord (*reinterpret_cast<std::uint32_t*> (view + offset), static_cast<std::uint32_t> (value));
            else if (command == "get64")
                return std::to_string (loadWord (*reinterpret_cast<std::uint64_t*> (view + offset)));
            else
                return std::to_string (loadWord (*reinterpret_cast<std::uint32_t*> (view + offset)));

            return "ok";
        }

        if (command == "raw-open")
        {
            std::string name, lockName;
            std::size_t size = 0;
            in >> name >> lockName >> size;
            return platform::toString (raw.open (name, lockName, size, 50, nullptr));
        }

        if (command == "raw-close")
        {
            raw.close();
            return "closed";
        }

        if (command == "hold-init-lock")
        {
            std::string name;
            in >> name;
            initLock = std::make_unique<platform::NamedInitLock> (name, 2000);
            return initLock->isHeld() ? "held" : "not-held";
        }

        if (command == "release-init-lock")
        {
            initLock.reset();
            return "released";
        }

        if (command == "lock")
        {
            int timeoutMs = 5;
            in >> timeoutMs;
            directoryLock = std::make_unique<DirectoryLock> (blocks["connect"].as<ConnectTestBlock>(),
                                                             blocks["retirement"].as<DiscoveryRetirementBlock>(),
                                                             timeoutMs);
            return directoryLock->acquired() ? "acquired" : "not-acquired";
        }

        if (command == "unlock")
        {
            directoryLock.reset();
            return "released";
        }

        if (command == "lock-stress")
        {
            // lock-stress <acquisitions>: holds the lock that many times.
            long acquisitions = 0;
            in >> acquisitions;
            return lockStress (acquisitions, false);
        }

        if (command == "lock-stress-until-stopped")
            return lockStress (0, true);

        if (command == "claim")
        {
            // Claims `count` channel-strip compare entries and keeps them.
            int count = 0;
            in >> count;
            auto* compare = blocks["compare"].as<ConsoleCompareTestBlock>();

            if (compare == nullptr)
                return "error not open";

            int claimed = 0;

            for (int i = 0; i < count; ++i)
            {
                const auto token = makeOwnerToken();

                if (const int index = claimFreeEntry (compare->preEntries(), comparePreEntryCount, token); index >= 0)
                {
                    exchangeWord (compare->preEntries()[index].active, std::uint32_t { 1 });
                    ++claimed;
                }
            }

            return std::to_string (claimed);
        }

        if (command == "sweep")
        {
            auto* compare = blocks["compare"].as<ConsoleCompareTestBlock>();

            if (compare == nullptr)
                return "error not open";

            return std::to_string (sweepDeadEntries (compare->entries, compareEntryCount, &ConsoleCompareTestEntry::active));
        }

        if (command == "claim-stress")
        {
            // claim-stress <entries> <claims>
            int entryCount = 0;
            long claims = 0;
            in >> entryCount >> claims;
            return claimStress (entryCount, claims);
        }

        if (command == "hostile-write")
        {
            // Writes random values into every block opened so far.
            int durationMs = 0;
            unsigned long long seed = 0;
            in >> durationMs >> seed;
            std::vector<velmor::testing::HostileTarget> targets;

            for (auto& [keyword, block] : blocks)
                if (auto* k = findKind (keyword); k != nullptr && block.isMapped())
                    targets.push_back ({ static_cast<unsigned char*> (block.view()), k->size });

            const auto counts = velmor::testing::writeHostileValues (targets, durationMs, seed);
            return "done " + std::to_string (counts.writes);
        }

        if (auto reply = connections.handle (command, in))
            return *reply;

        if (auto reply = memberships.handle (command, in))
            return *reply;

        if (command == "build")
            return instrumentation();

        if (command == "fault")
        {
            // fault exit <status> | fault use-after-free | fault race: an
            // error of the peer's own, for the tests of how one is seen.
            std::string kind;
            in >> kind;
            return fault (kind, in);
        }

        if (command == "exit")
        {
            memberships.clear();
            connections.clear();
            blocks.clear();
            raw.close();
            std::cout << "bye" << std::endl;
            std::exit (0);
        }

        return "error unknown command " + command;
    }

private:
    // The sanitizer this peer runs under, "asan", "tsan" or "plain": the
    // runtime linked in, whether or not this file itself was instrumented
    // (the ASan peer is this file's plain objects on the instrumented link).
    static std::string instrumentation()
    {
#ifndef _WIN32
        if (__asan_init != nullptr)
            return "asan";

        if (__tsan_init != nullptr)
            return "tsan";
#endif
        return "plain";
    }

    // An error a sanitizer reports (the plain build goes on, or not, as the
    // error happens to turn out), or an exit with an error status.
    static std::string fault (const std::string& kind, std::istream& in)
    {
        if (kind == "exit")
        {
            int status = 1;
            in >> status;
            std::cout << "bye" << std::endl;
            std::exit (status);
        }

        if (kind == "use-after-free")
        {
            // Read through the C library's strlen, which AddressSanitizer
            // checks even when called from code it did not instrument.
            char* freed = new char[8] { 'f', 'r', 'e', 'e', 'd', 0 };
            delete[] freed;
            std::size_t (*volatile length) (const char*) = &std::strlen;
            return "read " + std::to_string (length (freed));
        }

        if (kind == "race")
        {
            int unguarded = 0;
            std::thread other ([&unguarded] {
                for (int i = 0; i < 1000; ++i)
                    ++unguarded;
            });

            for (int i = 0; i < 1000; ++i)
                ++unguarded;

            other.join();
            return "counted " + std::to_string (unguarded);
        }

        return "error unknown fault " + kind;
    }

    velmor::testing::ConnectionCommands connections;
    velmor::testing::MembershipCommands memberships;
    std::map<std::string, SharedBlock> blocks;
    platform::SharedMemoryBlock raw;
    std::unique_ptr<platform::NamedInitLock> initLock;
    std::unique_ptr<DirectoryLock> directoryLock;

    // A stress run that waits for the test's stop flag ends on its own when
    // the test has gone (killed by a timeout, say), instead of spinning on.
    velmor::testing::ParentWatch parent;

    bool testIsAlive() const noexcept { return parent.isAlive(); }

    void* blockView (const std::string& keyword)
    {
        auto found = blocks.find (keyword);
        return found != blocks.end() ? found->second.view() : nullptr;
    }

    // Takes the directory lock over and over: `wanted` times, or until the
    // test raises the stop flag (the connectRequest of the last but one
    // directory entry). Inside, the holder marks the last directory entry's
    // consoleId with its pid: finding the mark of another live process means
    // two holders were inside at once (a mark left by a killed holder is no
    // conflict). The entry's connectRequest counts entries with a plain
    // read-modify-write that loses counts when two holders overlap; the test
    // also watches it to see the holders make progress.
    std::string lockStress (long wanted, bool untilStopped)
    {
        auto* directory = blocks["connect"].as<ConnectTestBlock>();

        if (directory == nullptr)
            return "error not open";

        auto& marker = directory->entries[directoryCapacity - 1];
        auto& stopFlag = directory->entries[directoryCapacity - 2].connectRequest;
        const auto self = static_cast<std::uint64_t> (currentProcessId());
        long acquisitions = 0, violations = 0, timeouts = 0;

        while ((untilStopped ? loadWord (stopFlag) == 0 : acquisitions < wanted) && testIsAlive())
        {
            DirectoryLock lock (directory, blocks["retirement"].as<DiscoveryRetirementBlock>());

            if (! lock.acquired())
            {
                ++timeouts;
                DirectoryLock::forgetLastTimeout();
                continue;
            }

            ++acquisitions;
            const auto previous = exchangeWord (marker.consoleId, self);

            if (previous != 0 && platform::isProcessAlive (static_cast<ProcessId> (previous)))
                ++violations;

            const auto count = marker.connectRequest;
            std::this_thread::yield();
            marker.connectRequest = count + 1;

            auto expected = self;
            compareExchangeWord (marker.consoleId, expected, std::uint64_t { 0 });
        }

        return "done " + std::to_string (acquisitions) + " " + std::to_string (violations) + " " + std::to_string (timeouts);
    }

    // Claims, checks and frees entries of the compare block's first
    // entryCount channel-strip entries, sweeping as it goes, until it has
    // made `wanted` claims and the test has raised the stop flag (the
    // heartbeat of the block's last entry). A claimed entry must keep this
    // owner's token and the console id and active flag it wrote until this
    // owner frees it.
    std::string claimStress (int entryCount, long wanted)
    {
        auto* compare = blocks["compare"].as<ConsoleCompareTestBlock>();

        if (compare == nullptr)
            return "error not open";

        auto* entries = compare->preEntries();
        auto& stopFlag = compare->entries[compareEntryCount - 1].heartbeatMs;
        long claims = 0, violations = 0, swept = 0;

        while ((claims < wanted || loadWord (stopFlag) == 0) && testIsAlive())
        {
            swept += sweepDeadEntries (entries, entryCount, &ConsoleCompareTestEntry::active);

            const auto token = makeOwnerToken();
            const int index = claimFreeEntry (entries, entryCount, token);

            if (index < 0)
            {
                std::this_thread::yield();
                continue;
            }

            ++claims;
            auto& entry = entries[index];
            exchangeWord (entry.consoleId, token);
            exchangeWord (entry.active, std::uint32_t { 1 });

            for (int i = 0; i < 3; ++i)
                std::this_thread::yield();

            if (! isOwnedBy (entry, token) || loadWord (entry.consoleId) != token || loadWord (entry.active) != 1)
                ++violations;

            exchangeWord (entry.active, std::uint32_t { 0 });

            if (! releaseEntry (entry, token))
                ++violations;
        }

        return "done " + std::to_string (claims) + " " + std::to_string (violations) + " " + std::to_string (swept);
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: console_peer <namespace root>\n";
        return 2;
    }

#ifdef _WIN32
    // Lines end in a bare newline, as the test reads them.
    ::_setmode (::_fileno (stdin), _O_BINARY);
    ::_setmode (::_fileno (stdout), _O_BINARY);
#endif

    platform::setSessionNamespaceRoot (argv[1]);

    Peer peer;
    std::cout << "ready " << currentProcessId() << std::endl;

    for (std::string line; std::getline (std::cin, line);)
        std::cout << peer.handle (line) << std::endl;

    return 0;
}
