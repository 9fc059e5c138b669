#pragma once

// console_peer's hostile writer: random values written into every console
// block the peer has open, the way a faulty or malicious process of the same
// user could. Only the header (magic and version) is spared: a damaged header
// is reported, never repaired (shared_block.h), so nothing could heal it
// while the test holds the blocks.
//
// Partial writes (32-bit words, floats, byte runs) also spare the words that
// hold an owner token of the process under test: damaging only the random
// half of such a token leaves a token of a live process that was never
// issued, which no instance can tell from a real claim of another instance
// in the same process. That entry stays until the process ends; the link
// cannot heal it, so the test does not make it. Whole-word writes (random,
// copied, zeroed, all-ones) still hit every token.

#include "parent_process.h"

#include "console/shared_block/owner_tokens.h"
#include "console/shared_block/shared_words.h"


#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace velmor::testing
{
struct HostileWriteCounts
{
    long writes = 0;
};

struct HostileTarget
{
    unsigned char* bytes; // a mapped block
    std::size_t size;     // its size
};

// Writes for durationMs with a fixed seed, in bursts with short pauses so the
// other processes keep running: random 64-bit words, all-ones words, huge
// 32-bit counts, zeros (entries freed under their owners), words copied from
// elsewhere in the same block (owner tokens and console ids among them),
// non-finite and out-of-range floats, and torn byte runs (names that are no
// valid UTF-8 among them).
inline HostileWriteCounts writeHostileValues (const std::vector<HostileTarget>& targets, int durationMs,
                                              std::uint64_t seed)
{
    using Clock = std::chrono::steady_clock;
    using console::storeWord;
    using console::loadWord;

    HostileWriteCounts counts;

    if (targets.empty())
        return counts;

    std::mt19937_64 random (seed);
    // The writer is started by the test, whose instances hold the blocks.
    const auto testProcess = parentProcessId();
    const auto pick = [&random] (std::size_t n) { return static_cast<std::size_t> (random() % n); };
    const float floats[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e33f, 2.5e12f, 251.7f, -5.0f, 1.0e-40f };
    const unsigned char bytes[] = { 0xff, 0xfe, 0xc0, 0xc1, 0x80, 0xed, 0xf5, 0x00, 'A' };

    const auto end = Clock::now() + std::chrono::milliseconds (durationMs);

    while (Clock::now() < end)
    {
        for (int burst = 0; burst < 256; ++burst, ++counts.writes)
        {
            const auto& target = targets[pick (targets.size())];
            const std::size_t header = 8;
            const auto words = (target.size - header) / 8;
            auto* word64 = reinterpret_cast<std::uint64_t*> (target.bytes + header + 8 * pick (words));
            const auto word32Offset = header + 4 * pick (2 * words);
            auto* word32 = reinterpret_cast<std::uint32_t*> (target.bytes + word32Offset);

            // Whether the bytes [from, to) overlap a word holding a token of
            // the process under test (see above).
            const auto touchesTestToken = [&] (std::size_t from, std::size_t to)
            {
                for (auto w = (from - header) / 8; w <= (to - 1 - header) / 8 && w < words; ++w)
                {
                    const auto value = loadWord (*reinterpret_cast<std::uint64_t*> (target.bytes + header + 8 * w));

                    if (console::isOwnerToken (value) && console::tokenProcessId (value) == static_cast<console::ProcessId> (testProcess))
                        return true;
                }

                return false;
            };

            switch (pick (8))
            {
                case 0: storeWord (*word64, static_cast<std::uint64_t> (random())); break;
                case 1: storeWord (*word64, ~std::uint64_t { 0 }); break;
                case 2:
                {
                    const auto value = pick (2) == 0 ? 0xffffffffu : 0x7fffffffu;

                    if (! touchesTestToken (word32Offset, word32Offset + 4))
                        storeWord (*word32, value);

                    break;
                }
                case 3: storeWord (*word64, std::uint64_t { 0 }); break;
                case 4:
                {
                    auto* source = reinterpret_cast<std::uint64_t*> (target.bytes + header + 8 * pick (words));
                    storeWord (*word64, loadWord (*source));
                    break;
                }
                case 5:
                {
                    auto* source = reinterpret_cast<std::uint64_t*> (target.bytes + header + 8 * pick (words));
                    storeWord (*word64, loadWord (*source));
                    storeWord (*source, static_cast<std::uint64_t> (random()));
                    break;
                }
                case 6:
                {
                    const auto value = floats[pick (std::size (floats))];

                    if (! touchesTestToken (word32Offset, word32Offset + 4))
                        storeWord (*reinterpret_cast<float*> (word32), value);

                    break;
                }
                default:
                {
                    const auto run = 1 + pick (16);
                    const auto start = header + pick (target.size - header - run);
                    const bool spare = touchesTestToken (start, start + run);

                    for (std::size_t i = 0; i < run; ++i)
                    {
                        const auto value = bytes[pick (std::size (bytes))];

                        if (! spare)
                            storeWord (target.bytes[start + i], value);
                    }

                    break;
                }
            }
        }

        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    return counts;
}
} // namespace velmor::testing
