#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class VelmorPreAudioProcessor;

namespace velmor::pre
{
// Dod Uduv across the channel strips of one console, within this process.
//
// A fixed table of slots, one per registered channel strip, holds each one's
// console and its Dod Uduv state as its audio thread last saw it; audio
// threads update and read it with atomics only. Beside it, a mutex-guarded
// list of every registered processor carries a pending "mixlink" value that
// each processor's timer applies to its own parameter. Every slot operation
// is stamped with the generation handed out at registration, so a processor
// never acts on a slot that was freed and taken again.
//
// Lock order: the registry mutex is taken alone, never together with a
// Connection's mutex or the directory lock; parameter writes happen after it
// is released. The audio thread never takes it.
class MixLinkRegistry
{
public:
    static constexpr int slotCount = 128;

    struct Registration
    {
        int slot = -1; // -1 when all slots were taken
        int generation = 0;
    };

    // The one registry of this process and plug-in module.
    static MixLinkRegistry& instance();

    Registration registerInstance (VelmorPreAudioProcessor& processor);
    void unregisterInstance (VelmorPreAudioProcessor& processor, int slot, int generation);

    // Audio thread, every block: its own Dod Uduv state and console.
    void updateSlot (int slot, int generation, bool linked, std::uint64_t group) noexcept;

    // After a console change.
    void setSlotGroup (int slot, int generation, std::uint64_t group) noexcept;

    // Exchanges one slot's linked flag and keeps the linked count.
    void setSlotLinked (int slot, bool linked) noexcept;

    // Lock-free: whether Dod Uduv is on in any channel strip of the console
    // (never for console 0).
    bool isGroupLinked (std::uint64_t group) const noexcept;

    // Dod Uduv for a whole console: the slots change at once, and every
    // channel strip in that console gets the value as a pending "mixlink".
    void setGroupLinked (bool linked, std::uint64_t group);

    // The timer's step: applies this processor's pending value to its
    // "mixlink" parameter, provided it is still in the console the value was
    // meant for; the pending value is dropped either way.
    void takePendingLink (VelmorPreAudioProcessor& processor);

    // Writes "mixlink" as a host-notified change.
    static void setMixLinkParameter (VelmorPreAudioProcessor* processor, float value);

    // For tests: the number of linked slots.
    int getLinkedCount() const noexcept { return linkedCount.load(); }

    MixLinkRegistry() = default;
    MixLinkRegistry (const MixLinkRegistry&) = delete;
    MixLinkRegistry& operator= (const MixLinkRegistry&) = delete;

private:
    struct Slot
    {
        std::atomic<std::int32_t> generation { 0 }; // 0: free
        std::atomic<bool> linked { false };
        std::atomic<std::uint64_t> group { 0 };
    };

    struct Entry
    {
        VelmorPreAudioProcessor* processor = nullptr;
        std::uint64_t group = 0;
        int pendingLink = -1; // -1 none, 0 off, 1 on
    };

    std::array<Slot, slotCount> slots;
    std::mutex mutex;
    std::vector<Entry> entries;
    std::atomic<std::int32_t> nextGeneration { 0 };
    std::atomic<std::int32_t> linkedCount { 0 };

    bool holds (int slot, int generation) const noexcept;
    void exchangeLinked (Slot& slot, bool linked) noexcept;
};
} // namespace velmor::pre
