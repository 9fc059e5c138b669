#pragma once

#include <atomic>
#include <cstdint>

// Atomic access to the words of the shared blocks. The blocks are plain
// memory mapped from the system, so nothing is constructed in them: every
// word is reached through std::atomic_ref for the duration of one access.
//
// Orderings: a claim or a release of an entry (its owner token) and the
// directory lock word are acquire/release, so fields written by the owner
// before publishing its token are seen by whoever reads the token, and a
// reader that re-checks the owner token after reading fields (acquire loads
// in that order) knows the fields belonged to that owner. Plain stores and
// loads of fields are what the owners and the directory-lock holders use
// between those points.
namespace velmor::console
{
template <typename T>
inline T loadWord (T& word, std::memory_order order = std::memory_order_acquire) noexcept
{
    return std::atomic_ref<T> (word).load (order);
}

template <typename T>
inline void storeWord (T& word, T value, std::memory_order order = std::memory_order_release) noexcept
{
    std::atomic_ref<T> (word).store (value, order);
}

template <typename T>
inline T exchangeWord (T& word, T value, std::memory_order order = std::memory_order_acq_rel) noexcept
{
    return std::atomic_ref<T> (word).exchange (value, order);
}

// Replaces `expected` with `desired`; on failure `expected` receives the
// value found.
template <typename T>
inline bool compareExchangeWord (T& word, T& expected, T desired,
                                 std::memory_order order = std::memory_order_acq_rel) noexcept
{
    return std::atomic_ref<T> (word).compare_exchange_strong (expected, desired, order,
                                                              std::memory_order_acquire);
}

// Every shared word must be lock-free; a lock inside std::atomic_ref would be
// private to one process.
static_assert (std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert (std::atomic_ref<std::int32_t>::is_always_lock_free);
static_assert (std::atomic_ref<std::uint8_t>::is_always_lock_free);
static_assert (std::atomic_ref<float>::is_always_lock_free);
static_assert (std::atomic_ref<std::uint64_t>::required_alignment <= alignof (std::uint64_t));
static_assert (std::atomic_ref<float>::required_alignment <= alignof (float));
} // namespace velmor::console
