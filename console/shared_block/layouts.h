#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Byte-exact layouts of the seven shared-memory blocks of the console link.
// Every instance of both plug-ins, in any process of the session, maps these
// and reads and writes their words atomically (see shared_words.h); nothing
// here may change without a new magic, version or size, which are part of
// each block's name. Multi-byte fields are little-endian (the blocks never
// leave the machine).
namespace velmor::console
{
// First field of every entry: 0 free, all bits set while being claimed or
// cleared by a sweep, else the owner's token (process id in the high half).
constexpr std::uint64_t freeToken = 0;
constexpr std::uint64_t busyToken = ~std::uint64_t { 0 };

constexpr int directoryCapacity = 160;
constexpr int retirementSlots = 160;
constexpr int toneEntryCount = 32;
constexpr int compareBusEntryCount = 32;
constexpr int comparePreEntryCount = 128;
constexpr int compareEntryCount = compareBusEntryCount + comparePreEntryCount;
constexpr int telemetryEntryCount = 128;
constexpr int nameFieldBytes = 160; // up to 159 bytes of UTF-8 text and a NUL

struct BlockHeader
{
    std::uint32_t magic;
    std::uint32_t version;
};

//==============================================================================
// The console directory: one entry per instance of either plug-in.
struct ConnectTestEntry
{
    std::uint64_t ownerToken;
    std::uint64_t consoleId;      // console the instance is in, 0 none
    std::uint64_t connectRequest; // console a mix bus asks this channel strip to join, 0 none
    std::uint8_t isBus;           // 1 mix bus, 0 channel strip
    char name[nameFieldBytes];    // UTF-8 display name, NUL-terminated, whole characters
    std::uint8_t reserved[7];
};

struct ConnectTestBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56434344;
    static constexpr std::uint32_t expectedVersion = 1;
    static constexpr std::size_t blockSize = 30736;

    BlockHeader header;
    std::uint64_t lockWord; // directory lock: 0 free, else (holder pid << 32) + 1
    ConnectTestEntry entries[directoryCapacity];
};

//==============================================================================
// Parallel to the directory: a mix bus asking a channel strip to leave.
struct DisconnectEntry
{
    std::uint64_t ownerToken; // copy of the parallel directory entry's owner
    std::uint64_t requestBusToken;
    std::uint64_t requestConsoleId;
};

struct DisconnectBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56434444;
    static constexpr std::uint32_t expectedVersion = 1;
    static constexpr std::size_t blockSize = 3848;

    BlockHeader header;
    DisconnectEntry entries[directoryCapacity];
};

//==============================================================================
// Directory entries whose owners could not take the directory lock to remove
// them; the next lock holder clears them.
struct DiscoveryRetirementBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56435244;
    static constexpr std::uint32_t expectedVersion = 1;
    static constexpr std::size_t blockSize = 1296;

    BlockHeader header;
    std::uint8_t pending; // 1 when at least one slot may be filled
    std::uint8_t reserved[7];
    std::uint64_t retiredTokens[retirementSlots]; // 0 = empty slot
};

//==============================================================================
// Parallel to the directory: model index, hold state and model-link requests.
struct ModelLinkEntry
{
    std::uint64_t ownerToken;
    std::uint64_t requestBusToken;
    std::uint64_t requestConsoleId;
    std::int32_t modelIndex;     // 0..modelCount - 1, -1 unknown
    std::int32_t requestedModel; // -1 none
    std::int32_t protectCommand; // -1 none, 0 release, 1 hold
    std::uint8_t modelProtected;
    std::uint8_t modelLinkEnabled;
    std::uint8_t reserved[2];
};

struct ModelLinkBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56434D44;
    static constexpr std::uint32_t expectedVersion = 1;
    static constexpr std::size_t blockSize = 6408;

    BlockHeader header;
    ModelLinkEntry entries[directoryCapacity];
};

//==============================================================================
// One entry per mix bus: the Pre Drive and alive amount for its channel strips.
struct ConsoleToneTestEntry
{
    std::uint64_t ownerToken;
    std::uint64_t consoleId;
    float preDriveDb;  // 0..24
    float aliveAmount; // 0..4, 1 neutral
    std::uint8_t reserved[40];
};

struct ConsoleToneTestBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56504432;
    static constexpr std::uint32_t expectedVersion = 2;
    static constexpr std::size_t blockSize = 2112;

    BlockHeader header;
    std::uint8_t reserved[56];
    ConsoleToneTestEntry entries[toneEntryCount];
};

//==============================================================================
// Console-wide A/B comparison: mix buses in entries 0..31, channel strips in 32..159.
struct ConsoleCompareTestEntry
{
    std::uint64_t ownerToken;
    std::uint64_t consoleId;
    std::uint32_t active;      // 1 while the entry takes part in its console
    std::uint32_t heartbeatMs; // owner's millisecond counter at its last heartbeat
    std::uint32_t state;       // mix bus 1 PROCESSED, 2 ORIGINAL; channel strip 0 switching, 1/2 settled
    std::uint8_t reserved[36];
};

struct ConsoleCompareTestBlock
{
    static constexpr std::uint32_t expectedMagic = 0x56434331;
    static constexpr std::uint32_t expectedVersion = 2;
    static constexpr std::size_t blockSize = 10304;

    BlockHeader header;
    std::uint8_t reserved[56];
    ConsoleCompareTestEntry entries[compareEntryCount];

    ConsoleCompareTestEntry* busEntries() noexcept { return entries; }
    ConsoleCompareTestEntry* preEntries() noexcept { return entries + compareBusEntryCount; }
};

//==============================================================================
// One block per console: the channel strips' control-rate load values.
struct PsuTestTelemetryEntry
{
    std::uint64_t ownerToken;
    std::uint32_t active; // 1 while the owner contributes
    float load;           // 0..1.5
    std::uint32_t timeMs; // owner's millisecond counter at its last publish
    std::uint8_t reserved[44];
};

struct PsuTestTelemetryBlock
{
    static constexpr std::uint32_t expectedMagic = 0x564D4C31;
    static constexpr std::uint32_t expectedVersion = 3;
    static constexpr std::size_t blockSize = 8256;

    BlockHeader header;
    std::uint8_t reserved[56];
    PsuTestTelemetryEntry entries[telemetryEntryCount];
};

//==============================================================================
// The layouts are shared with other builds and other processes byte for byte.
static_assert (std::endian::native == std::endian::little);
static_assert (sizeof (float) == 4);

static_assert (sizeof (BlockHeader) == 8);

static_assert (sizeof (ConnectTestEntry) == 192);
static_assert (offsetof (ConnectTestEntry, ownerToken) == 0);
static_assert (offsetof (ConnectTestEntry, consoleId) == 8);
static_assert (offsetof (ConnectTestEntry, connectRequest) == 16);
static_assert (offsetof (ConnectTestEntry, isBus) == 24);
static_assert (offsetof (ConnectTestEntry, name) == 25);
static_assert (offsetof (ConnectTestEntry, reserved) == 185);
static_assert (sizeof (ConnectTestBlock) == ConnectTestBlock::blockSize);
static_assert (offsetof (ConnectTestBlock, lockWord) == 8);
static_assert (offsetof (ConnectTestBlock, entries) == 16);

static_assert (sizeof (DisconnectEntry) == 24);
static_assert (offsetof (DisconnectEntry, requestBusToken) == 8);
static_assert (offsetof (DisconnectEntry, requestConsoleId) == 16);
static_assert (sizeof (DisconnectBlock) == DisconnectBlock::blockSize);
static_assert (offsetof (DisconnectBlock, entries) == 8);

static_assert (sizeof (DiscoveryRetirementBlock) == DiscoveryRetirementBlock::blockSize);
static_assert (offsetof (DiscoveryRetirementBlock, pending) == 8);
static_assert (offsetof (DiscoveryRetirementBlock, retiredTokens) == 16);

static_assert (sizeof (ModelLinkEntry) == 40);
static_assert (offsetof (ModelLinkEntry, requestBusToken) == 8);
static_assert (offsetof (ModelLinkEntry, requestConsoleId) == 16);
static_assert (offsetof (ModelLinkEntry, modelIndex) == 24);
static_assert (offsetof (ModelLinkEntry, requestedModel) == 28);
static_assert (offsetof (ModelLinkEntry, protectCommand) == 32);
static_assert (offsetof (ModelLinkEntry, modelProtected) == 36);
static_assert (offsetof (ModelLinkEntry, modelLinkEnabled) == 37);
static_assert (sizeof (ModelLinkBlock) == ModelLinkBlock::blockSize);
static_assert (offsetof (ModelLinkBlock, entries) == 8);

static_assert (sizeof (ConsoleToneTestEntry) == 64);
static_assert (offsetof (ConsoleToneTestEntry, consoleId) == 8);
static_assert (offsetof (ConsoleToneTestEntry, preDriveDb) == 16);
static_assert (offsetof (ConsoleToneTestEntry, aliveAmount) == 20);
static_assert (offsetof (ConsoleToneTestEntry, reserved) == 24);
static_assert (sizeof (ConsoleToneTestBlock) == ConsoleToneTestBlock::blockSize);
static_assert (offsetof (ConsoleToneTestBlock, entries) == 64);

static_assert (sizeof (ConsoleCompareTestEntry) == 64);
static_assert (offsetof (ConsoleCompareTestEntry, consoleId) == 8);
static_assert (offsetof (ConsoleCompareTestEntry, active) == 16);
static_assert (offsetof (ConsoleCompareTestEntry, heartbeatMs) == 20);
static_assert (offsetof (ConsoleCompareTestEntry, state) == 24);
static_assert (offsetof (ConsoleCompareTestEntry, reserved) == 28);
static_assert (sizeof (ConsoleCompareTestBlock) == ConsoleCompareTestBlock::blockSize);
static_assert (offsetof (ConsoleCompareTestBlock, entries) == 64);
static_assert (offsetof (ConsoleCompareTestBlock, entries) + compareBusEntryCount * sizeof (ConsoleCompareTestEntry) == 2112);

static_assert (sizeof (PsuTestTelemetryEntry) == 64);
static_assert (offsetof (PsuTestTelemetryEntry, active) == 8);
static_assert (offsetof (PsuTestTelemetryEntry, load) == 12);
static_assert (offsetof (PsuTestTelemetryEntry, timeMs) == 16);
static_assert (offsetof (PsuTestTelemetryEntry, reserved) == 20);
static_assert (sizeof (PsuTestTelemetryBlock) == PsuTestTelemetryBlock::blockSize);
static_assert (offsetof (PsuTestTelemetryBlock, entries) == 64);
} // namespace velmor::console
