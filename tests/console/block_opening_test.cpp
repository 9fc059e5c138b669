/*
 * Tests how the console's shared blocks are named, opened and first initialised. The name tests
 * pin the mapping and init-lock names each layout produces. The other tests open blocks in this
 * process and in peer processes driven by text commands. They check that exactly one opener
 * initialises a block and later openers share its contents, and that a block of the wrong size,
 * magic or version is refused and left untouched. They also check that a name starts afresh once
 * every holder has gone, even by being killed, and how an init lock held or abandoned by another
 * process affects opening.
 */
#include "support/console/console_test_fixture.h"

#include "console/shared_block/block_names.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"
#include "velmor/platform/named_init_lock.h"

#include <chrono>
#include <cstring>

using namespace velmor::console;
using velmor::platform::BlockOpenResult;
using velmor::testing::ConsoleTest;
using velmor::testing::openInPeer;
using velmor::testing::replyField;
using velmor::testing::replyWord;

namespace
{
// Opens a layout at its unsuffixed mapping and init names, the form every test here uses except
// the telemetry ones, which take a group suffix.
template <typename Layout>
void openWithoutSuffix (SharedBlock& block)
{
    openBlock<Layout> (block, baseNameWithSuffix<Layout> (""), initNameWithSuffix<Layout> (""));
}

// The connect block's names written out by hand, so a peer can create that same object with
// raw-open at any size and header; they must stay equal to what the name test expects.
const std::string connectMappingName = "Local\\VelmorConnectTestV1-1447248708-1-30736";
const std::string connectInitName = "Local\\VelmorConnectTestInitV1";
} // namespace

// A mapping name is the suffixed base name followed by the magic in decimal, the version and the
// size in bytes. For example, ConnectTestBlock gives "-1447248708-1-30736": the decimal magic the
// peers report in the racing test, version 1, and the 30736 bytes the fresh-contents test checks.
TEST (BlockNames, MappingAndInitNamesCarryMagicVersionSizeAndSuffix)
{
    EXPECT_EQ (makeMappingName<ConnectTestBlock> (baseNameWithSuffix<ConnectTestBlock> ("")),
               "Local\\VelmorConnectTestV1-1447248708-1-30736");
    EXPECT_EQ (initNameWithSuffix<ConnectTestBlock> (""), "Local\\VelmorConnectTestInitV1");

    // The group suffix goes between the base name and the numbers: 0xa1 becomes "-ga1", placed
    // before "-1447906353-3-8256". Init names end with the suffix and carry no numbers.
    EXPECT_EQ (makeMappingName<PsuTestTelemetryBlock> (baseNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0xa1))),
               "Local\\RovazoDizidPsuTestTelemetryV3-ga1-1447906353-3-8256");
    EXPECT_EQ (initNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0xa1)),
               "Local\\RovazoDizidPsuTestTelemetryInitV3-ga1");

    const struct
    {
        juce::String name;
        juce::String expected;
    } names[] = {
        { makeMappingName<DisconnectBlock> (baseNameWithSuffix<DisconnectBlock> ("")), "Local\\VelmorDisconnectV1-1447248964-1-3848" },
        { makeMappingName<DiscoveryRetirementBlock> (baseNameWithSuffix<DiscoveryRetirementBlock> ("")), "Local\\VelmorDiscoveryRetirementV1-1447252548-1-1296" },
        { makeMappingName<ModelLinkBlock> (baseNameWithSuffix<ModelLinkBlock> ("")), "Local\\VelmorModelLinkV1-1447251268-1-6408" },
        { makeMappingName<ConsoleToneTestBlock> (baseNameWithSuffix<ConsoleToneTestBlock> ("")), "Local\\VelmorConsoleToneTestV2-1448100914-2-2112" },
        { makeMappingName<ConsoleCompareTestBlock> (baseNameWithSuffix<ConsoleCompareTestBlock> ("")), "Local\\VelmorConsoleCompareTestV2-1447248689-2-10304" },
        { makeMappingName<ConnectTestBlock> (baseNameWithSuffix<ConnectTestBlock> ("-x")), "Local\\VelmorConnectTestV1-x-1447248708-1-30736" },
        { initNameWithSuffix<DisconnectBlock> (""), "Local\\VelmorDisconnectInitV1" },
        { initNameWithSuffix<DiscoveryRetirementBlock> (""), "Local\\VelmorDiscoveryRetirementInitV1" },
        { initNameWithSuffix<ModelLinkBlock> (""), "Local\\VelmorModelLinkInitV1" },
        { initNameWithSuffix<ConsoleToneTestBlock> (""), "Local\\VelmorConsoleToneTestInitV2" },
        { initNameWithSuffix<ConsoleCompareTestBlock> (""), "Local\\VelmorConsoleCompareTestInitV2" },
        { initNameWithSuffix<ConnectTestBlock> ("-x"), "Local\\VelmorConnectTestInitV1-x" },
    };

    for (auto& name : names)
    {
        EXPECT_EQ (name.name, name.expected);
        // The first and last backslash coincide only when there is a single one, so neither a base
        // name nor a suffix adds another.
        EXPECT_EQ (name.name.indexOfChar ('\\'), name.name.lastIndexOfChar ('\\')) << "one backslash";
    }
}

TEST (BlockNames, GroupSuffixIsLowerCaseHexWithoutLeadingZeros)
{
    // Zero yields no suffix at all, so its names are the bare ones. Other values print as
    // lower-case hex after "-g": 0x00f0000000000000 drops its two leading zeros, and ~0 prints all
    // sixteen f digits.
    EXPECT_EQ (makeGroupSuffix (0), "");
    EXPECT_EQ (makeGroupSuffix (0xa1), "-ga1");
    EXPECT_EQ (makeGroupSuffix (1), "-g1");
    EXPECT_EQ (makeGroupSuffix (0x00f0000000000000ull), "-gf0000000000000");
    EXPECT_EQ (makeGroupSuffix (~0ull), "-gffffffffffffffff");
}

TEST_F (ConsoleTest, FreshBlocksHoldTheirInitialContents)
{
    // Every open here is expected to be the initialiser, so the test relies on no other holder of
    // these names existing when it starts.
    SharedBlock connect, disconnect, retirement, modelLink, tone, compare, telemetry;
    openWithoutSuffix<ConnectTestBlock> (connect);
    openWithoutSuffix<DisconnectBlock> (disconnect);
    openWithoutSuffix<DiscoveryRetirementBlock> (retirement);
    openWithoutSuffix<ModelLinkBlock> (modelLink);
    openWithoutSuffix<ConsoleToneTestBlock> (tone);
    openWithoutSuffix<ConsoleCompareTestBlock> (compare);
    openPsuTestTelemetry (telemetry,
                          baseNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0xbeef)),
                          initNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0xbeef)),
                          true);

    struct Case
    {
        const char* name;
        SharedBlock& block;
        std::size_t size;
        std::uint32_t magic, version;
    };

    // Each expected version is the one in the layout's name (V1, V2, V3), and each size is the one
    // that ends its mapping name.
    const Case cases[] = {
        { "connect", connect, 30736, 0x56434344, 1 },
        { "disconnect", disconnect, 3848, 0x56434444, 1 },
        { "retirement", retirement, 1296, 0x56435244, 1 },
        { "model link", modelLink, 6408, 0x56434D44, 1 },
        { "tone", tone, 2112, 0x56504432, 2 },
        { "compare", compare, 10304, 0x56434331, 2 },
        { "telemetry", telemetry, 8256, 0x564D4C31, 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (c.block.isMapped());
        if (! c.block.isMapped())
            continue;
        EXPECT_TRUE (c.block.initialisedHere());

        // The first 8 bytes are the header, a 4-byte magic then a 4-byte version. They are read
        // with memcpy in host byte order, so nothing assumes the mapping is aligned for uint32_t.
        const auto* bytes = static_cast<const unsigned char*> (c.block.view());
        std::uint32_t magic, version;
        std::memcpy (&magic, bytes, 4);
        std::memcpy (&version, bytes + 4, 4);
        EXPECT_EQ (magic, c.magic);
        EXPECT_EQ (version, c.version);

        // Everything else is zero, apart from the model-link and tone
        // entries' initial values checked below.
        std::size_t nonZero = 0;

        // Counts non-zero bytes from just past the header to the end of the block.
        for (std::size_t i = 8; i < c.size; ++i)
            nonZero += bytes[i] != 0;

        // Model link expects 160 × 12 = 1920 non-zero bytes, from the -1 fields its entries start
        // with. Tone expects 32 × 2 = 64, because 1.0f is 0x3f800000 in IEEE single precision and
        // so has two non-zero bytes in each of the 32 entries. Every other layout must be all
        // zero.
        const std::size_t expectedNonZero = &c.block == &modelLink ? 160 * 12 : &c.block == &tone ? 32 * 2 : 0;
        EXPECT_EQ (nonZero, expectedNonZero);
    }

    for (auto& entry : modelLink.as<ModelLinkBlock>()->entries)
    {
        EXPECT_EQ (entry.modelIndex, -1);
        EXPECT_EQ (entry.requestedModel, -1);
        EXPECT_EQ (entry.protectCommand, -1);
        EXPECT_EQ (entry.ownerToken, 0u);
    }

    for (auto& entry : tone.as<ConsoleToneTestBlock>()->entries)
    {
        EXPECT_EQ (entry.aliveAmount, 1.0f);
        EXPECT_EQ (entry.preDriveDb, 0.0f);
    }
}

// With group suffix 0 and false as the last argument, the telemetry block stays unmapped with a
// null view, and no named object is left behind.
TEST_F (ConsoleTest, TelemetryForConsoleZeroMapsNothing)
{
    SharedBlock telemetry;
    openPsuTestTelemetry (telemetry,
                          baseNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0)),
                          initNameWithSuffix<PsuTestTelemetryBlock> (makeGroupSuffix (0)),
                          false);
    EXPECT_FALSE (telemetry.isMapped());
    EXPECT_EQ (telemetry.view(), nullptr);
    EXPECT_TRUE (namespaceObjects().empty());
}

TEST_F (ConsoleTest, SecondOpenerInOneProcessSharesTheBlockWithoutInitialising)
{
    SharedBlock first, second;
    openWithoutSuffix<ConsoleCompareTestBlock> (first);
    // Both openers live in one process, yet the second finds the existing object and does not
    // initialise it; the write through one view seen through the other shows they map the same
    // memory.
    openWithoutSuffix<ConsoleCompareTestBlock> (second);
    ASSERT_TRUE (first.isMapped());
    ASSERT_TRUE (second.isMapped());
    EXPECT_TRUE (first.initialisedHere());
    EXPECT_FALSE (second.initialisedHere());

    storeWord (first.as<ConsoleCompareTestBlock>()->entries[40].heartbeatMs, 1234u);
    EXPECT_EQ (loadWord (second.as<ConsoleCompareTestBlock>()->entries[40].heartbeatMs), 1234u);

    // The first closer leaves the block to the second.
    first.close();
    EXPECT_EQ (loadWord (second.as<ConsoleCompareTestBlock>()->entries[40].heartbeatMs), 1234u);
    // Reopening while the second still holds the block finds the stored 1234 instead of
    // initialising, so closing one holder does not remove the block.
    openWithoutSuffix<ConsoleCompareTestBlock> (first);
    EXPECT_FALSE (first.initialisedHere());
    EXPECT_EQ (loadWord (first.as<ConsoleCompareTestBlock>()->entries[40].heartbeatMs), 1234u);
}

// Sixteen peer processes race to open the same block, and exactly one of them may initialise it.
TEST_F (ConsoleTest, SixteenPeersOpeningAtOnceInitialiseTheBlockExactlyOnce)
{
    auto peers = startPeers (16);

    for (const char* kind : { "modellink", "connect" })
    {
        SCOPED_TRACE (kind);

        // All requests go out before any reply is read, so the openers race.
        for (auto& peer : peers)
            peer->send (std::string ("open ") + kind);

        int initialisers = 0;

        for (auto& peer : peers)
        {
            auto reply = peer->readLine (velmor::testing::PeerProcess::defaultReplyTimeoutMs).value_or ("");

            // A peer that timed out on the init lock, presumably while another peer was
            // initialising, is asked to open once more. Only an "opened" reply passes.
            if (replyWord (reply) == "initLockTimedOut")
                reply = openInPeer (*peer, kind);

            ASSERT_EQ (replyWord (reply), "opened") << reply;
            // The comparison adds 0 or 1 for each peer, so the total must come out as exactly one
            // initialiser per kind.
            initialisers += replyField (reply, "init") == "1";
            // The magic is reported in decimal: connect and model link have different magics but
            // share version 1.
            EXPECT_EQ (replyField (reply, "magic"), kind == std::string ("connect") ? "1447248708" : "1447251268");
            EXPECT_EQ (replyField (reply, "version"), "1");
        }

        EXPECT_EQ (initialisers, 1);

        for (auto& peer : peers)
            EXPECT_EQ (peer->request (std::string ("check-initial ") + kind), "ok");
    }

    // What one peer writes, all see.
    ASSERT_EQ (peers[3]->request ("set64 connect 24 77"), "ok");

    // After peer 3 stores 77 as a 64-bit value at offset 24 of the connect block, all sixteen
    // peers read 77, the writer included.
    for (auto& peer : peers)
        EXPECT_EQ (peer->request ("get64 connect 24"), "77");

    for (auto& peer : peers)
        EXPECT_EQ (peer->request ("exit"), "bye");

    for (auto& peer : peers)
        EXPECT_TRUE (peer->waitForExit().has_value());

    EXPECT_TRUE (namespaceObjects().empty()) << "the last closer removes the blocks and their locks";
}

// A peer creates the connect block's object itself, with a size and header of the case's choosing,
// and keeps it open while this process tries to open it as a ConnectTestBlock.
TEST_F (ConsoleTest, ABlockOfAnotherLayoutIsUnusableWhileItsHolderKeepsIt)
{
    const std::size_t connectSize = ConnectTestBlock::blockSize;

    const struct
    {
        const char* name;
        std::size_t size;
        std::uint32_t magic, version;
        // rejected means the size is right but the header is wrong. sizeMismatch covers any other
        // size, even with a valid header. The "smaller" case has an all-zero header yet expects
        // sizeMismatch, so a wrong size wins over a wrong header.
        BlockOpenResult expected;
    } cases[] = {
        { "newer version", connectSize, ConnectTestBlock::expectedMagic, 2, BlockOpenResult::rejected },
        { "other magic", connectSize, 0x12345678, 1, BlockOpenResult::rejected },
        { "half-written: version without magic", connectSize, 0, 1, BlockOpenResult::rejected },
        { "half-written: magic without version", connectSize, ConnectTestBlock::expectedMagic, 0, BlockOpenResult::rejected },
        { "smaller", 4096, 0, 0, BlockOpenResult::sizeMismatch },
        { "larger", 65536, ConnectTestBlock::expectedMagic, 1, BlockOpenResult::sizeMismatch },
    };

    auto holder = startPeer();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (holder->request ("raw-open " + connectMappingName + " " + connectInitName + " " + std::to_string (c.size)), "opened");
        ASSERT_EQ (holder->request ("set32 raw 0 " + std::to_string (c.magic)), "ok");
        ASSERT_EQ (holder->request ("set32 raw 4 " + std::to_string (c.version)), "ok");

        SharedBlock block;
        openWithoutSuffix<ConnectTestBlock> (block);
        EXPECT_EQ (block.getOpenResult(), c.expected);
        EXPECT_FALSE (block.isMapped());
        EXPECT_EQ (block.view(), nullptr);

        // Not reinterpreted and not re-initialised.
        EXPECT_EQ (holder->request ("get32 raw 0"), std::to_string (c.magic));
        EXPECT_EQ (holder->request ("get32 raw 4"), std::to_string (c.version));

        ASSERT_EQ (holder->request ("raw-close"), "closed");
        // After raw-close no named object remains, so the next open creates the block anew.
        EXPECT_TRUE (namespaceObjects().empty());

        // With the odd holder gone, the name starts afresh.
        openWithoutSuffix<ConnectTestBlock> (block);
        EXPECT_EQ (block.getOpenResult(), BlockOpenResult::opened);
        EXPECT_TRUE (block.initialisedHere());
        // Closed here so that the next case's raw-open finds no holder and creates the object at
        // its own size.
        block.close();
    }
}

TEST_F (ConsoleTest, BlockStartsAfreshOnceEveryHolderHasGoneEvenByKilling)
{
    // The same checks run twice: once with a holder that exits cleanly and once with a holder that
    // is killed.
    for (const bool killed : { false, true })
    {
        SCOPED_TRACE (killed ? "holder killed" : "holder exited");

        {
            auto holder = startPeer();
            ASSERT_EQ (replyWord (openInPeer (*holder, "tone")), "opened");
            ASSERT_EQ (holder->request ("set64 tone 64 99"), "ok");

            if (killed)
            {
                holder->kill();
            }
            else
            {
                EXPECT_EQ (holder->request ("exit"), "bye");
            }

            ASSERT_TRUE (holder->waitForExit().has_value());
        }

        // A kill may leave the file behind, but nobody holds it any more.
        EXPECT_EQ (namespaceObjects().empty(), ! (killed && velmor::testing::killedHoldersLeaveFiles));

        SharedBlock block;
        openWithoutSuffix<ConsoleToneTestBlock> (block);
        ASSERT_TRUE (block.isMapped());
        EXPECT_TRUE (block.initialisedHere());
        // The fresh entries show the initial owner token 0 and aliveAmount 1.0, not what the dead
        // holder wrote, even if a kill left its file behind.
        EXPECT_EQ (block.as<ConsoleToneTestBlock>()->entries[0].ownerToken, 0u);
        EXPECT_EQ (block.as<ConsoleToneTestBlock>()->entries[31].aliveAmount, 1.0f);

        block.close();
        // Once this process closes the block, nothing remains, whichever way the earlier holder
        // went.
        EXPECT_TRUE (namespaceObjects().empty());
    }
}

// While a peer holds the connect init lock, opening gives up with initLockTimedOut after at least
// 50 ms. The upper bound adds the fixture's scheduling slack on top.
TEST_F (ConsoleTest, OpeningWaitsAboutFiftyMillisecondsForAnotherInitialiser)
{
    auto holder = startPeer();
    ASSERT_EQ (holder->request ("hold-init-lock " + connectInitName), "held");

    const auto start = std::chrono::steady_clock::now();
    SharedBlock block;
    openWithoutSuffix<ConnectTestBlock> (block);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ (block.getOpenResult(), BlockOpenResult::initLockTimedOut);
    EXPECT_FALSE (block.isMapped());
    EXPECT_GE (waited, std::chrono::milliseconds (50));
    EXPECT_LT (waited, std::chrono::milliseconds (50) + velmor::testing::schedulingSlack);

    // Nothing is retried on its own; a new open after the release works.
    ASSERT_EQ (holder->request ("release-init-lock"), "released");
    // Releasing the lock does not map the block after the fact; only the fresh open below does.
    EXPECT_FALSE (block.isMapped());
    openWithoutSuffix<ConnectTestBlock> (block);
    EXPECT_TRUE (block.isMapped());
}

// A lock left behind by a killed holder does not block opening: it is taken over, and this opener
// initialises the block.
TEST_F (ConsoleTest, InitLockAbandonedByAKilledHolderCountsAsAcquired)
{
    auto holder = startPeer();
    ASSERT_EQ (holder->request ("hold-init-lock " + connectInitName), "held");
    holder->kill();
    ASSERT_TRUE (holder->waitForExit().has_value());

    SharedBlock block;
    openWithoutSuffix<ConnectTestBlock> (block);
    EXPECT_EQ (block.getOpenResult(), BlockOpenResult::opened);
    EXPECT_TRUE (block.initialisedHere());
}
