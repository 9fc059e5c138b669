/*
 * Checks the owner-token and console-id helpers. A token carries the process id in its high 32
 * bits and a low 32-bit part that is never zero. freeToken and busyToken are never taken for owner
 * tokens. Tokens drawn here or on several threads at once almost never repeat. Console ids are
 * never zero and vary across all 64 bits.
 */
#include "console/shared_block/owner_tokens.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace velmor::console;

TEST (OwnerTokens, CarryTheProcessIdAndNeverAReservedValue)
{
    std::set<std::uint64_t> seen;

    for (int i = 0; i < 2000; ++i)
    {
        const auto token = makeOwnerToken();
        EXPECT_EQ (tokenProcessId (token), currentProcessId());
        EXPECT_NE (static_cast<std::uint32_t> (token), 0u);
        EXPECT_TRUE (isOwnerToken (token));
        seen.insert (token);
    }

    // The low halves of 2000 draws may collide now and then, so up to 10 repeats are allowed; more
    // means the random part is not fresh for each call.
    EXPECT_GT (seen.size(), 1990u) << "fresh tokens for every claim";
}

TEST (OwnerTokens, ARandomPartOfZeroBecomesOne)
{
    EXPECT_EQ (composeOwnerToken (1234, 0), (std::uint64_t { 1234 } << 32) | 1);
    EXPECT_EQ (composeOwnerToken (1234, 0xdeadbeef), (std::uint64_t { 1234 } << 32) | 0xdeadbeef);
    // With both halves all ones the token is the largest 64-bit value, which still composes
    // without being treated as a reserved value.
    EXPECT_EQ (composeOwnerToken (0xffffffff, 0xffffffff), ~std::uint64_t { 0 }) << "no real process has this id";
    EXPECT_FALSE (isOwnerToken (freeToken));
    EXPECT_FALSE (isOwnerToken (busyToken));
}

TEST (OwnerTokens, ThreadsDrawFromGeneratorsOfTheirOwn)
{
    constexpr int threadCount = 4, perThread = 500;
    std::vector<std::vector<std::uint64_t>> drawn (threadCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&drawn, t]
                              {
                                  for (int i = 0; i < perThread; ++i)
                                      drawn[(size_t) t].push_back (makeOwnerToken());
                              });

    for (auto& thread : threads)
        thread.join();

    std::set<std::uint64_t> all;

    for (auto& tokens : drawn)
        all.insert (tokens.begin(), tokens.end());

    // 4 threads × 500 tokens = 2000 draws, and at most 10 may repeat.
    EXPECT_GT (all.size(), static_cast<std::size_t> (threadCount * perThread - 10));
}

TEST (ConsoleIds, AreNeverZeroAndUseAllSixtyFourBits)
{
    std::uint64_t highBits = 0, lowBits = 0;

    for (int i = 0; i < 200; ++i)
    {
        const auto id = makeConsoleId();
        EXPECT_NE (id, 0u);
        highBits |= id >> 32;
        lowBits |= id & 0xffffffffu;
    }

    // Each half is ORed over 200 ids; any bit that stays zero in every id, in either half, makes
    // the result fall short of all ones.
    EXPECT_EQ (highBits, 0xffffffffu);
    EXPECT_EQ (lowBits, 0xffffffffu);
}
