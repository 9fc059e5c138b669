#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Timing shared by the console link and the processors and editors that use
// it. Millisecond times are juce::Time::getMillisecondCounter values (on
// Linux a monotonic, system-wide clock, so values from different processes
// compare); they wrap, so ages are unsigned 32-bit differences.
namespace velmor::console::timing
{
constexpr int initMutexWaitMs = 50;          // opening a block while another process initialises it
constexpr int directoryLockTimeoutMs = 5;    // every directory-lock site
constexpr int singleAttemptWindowMs = 1000;  // after a lock timeout: single attempts only
constexpr std::uint32_t freshnessMs = 750;   // heartbeats and telemetry count as fresh
constexpr int maintenancePeriodMs = 200;     // dead compare entries swept
constexpr int processorTimerMs = 33;
constexpr int requestHandlingTicks = 6;      // channel strip handles requests every 6th tick
constexpr int processorMaintainTicks = 30;   // processors call Connection::maintain every 30th tick
constexpr int editorMaintainTicks = 1;       // editors call it on every tick of their 33 ms timer

// After a block's file was replaced, every instance finds the new one at its
// own next maintenance, at most about a second later (processors' timers).
// For three such periods, a mix bus keeps its entries in the old blocks live
// for the instances still there, and channel strips that moved keep the last
// tone and compare side they read until the new blocks give them again.
constexpr int replacedBlockHoldMs = 3 * processorMaintainTicks * processorTimerMs;

inline std::uint32_t millisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

// Age of a time stamp, correct across the counter's wrap.
constexpr std::uint32_t ageMs (std::uint32_t now, std::uint32_t then) noexcept
{
    return static_cast<std::uint32_t> (now - then);
}

// The same age read as a signed 32-bit difference. Another process may stamp
// its time just after the reader took "now"; as an unsigned difference that
// stamp would look about 49 days old, so a negative age means "just now".
constexpr std::int32_t signedAgeMs (std::uint32_t now, std::uint32_t then) noexcept
{
    return static_cast<std::int32_t> (now - then);
}

// Heartbeats and telemetry: fresh while at most 750 ms old (an unsigned
// difference), or stamped at most as far after "now" was taken: a peer that
// stamps while we read is current, not 49 days old. The tolerance ahead is
// bounded, so a stamp that stopped changing turns stale for good (about 49
// days, until the counter comes round) instead of reading as "ahead" once
// it is more than 24.8 days old.
constexpr bool isFresh (std::uint32_t now, std::uint32_t then) noexcept
{
    return ageMs (now, then) <= freshnessMs || ageMs (then, now) <= freshnessMs;
}
} // namespace velmor::console::timing
