/*
 * A process-wide registry links the channel strips that share a console. A fixed array of atomic
 * slots holds each strip's console and linked flag for lock-free reads; each slot is claimed by
 * compare-and-swap on a zero generation. A running linked count lets isGroupLinked skip its scan
 * when nothing is linked. A mutex-guarded entry list also holds strips that got no slot, and it
 * queues the pending "mixlink" values that setGroupLinked posts and takePendingLink applies once
 * the lock is released.
 */
#include "mix_link_registry.h"

#include "velmor/pre/processor/pre_parameters.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include <algorithm>

namespace velmor::pre
{
MixLinkRegistry& MixLinkRegistry::instance()
{
    static MixLinkRegistry registry;
    return registry;
}

bool MixLinkRegistry::holds (int slot, int generation) const noexcept
{
    // Generation 0 marks a free slot and registerInstance never hands it out, so a Registration
    // with slot -1 or generation 0 never matches. A stale pair, whose slot was freed and claimed
    // again, fails the equality.
    return slot >= 0 && slot < slotCount && generation != 0 && slots[(size_t) slot].generation.load() == generation;
}

void MixLinkRegistry::exchangeLinked (Slot& slot, bool linked) noexcept
{
    // The count moves only when the flag actually flips: writing true twice adds 1 once, so the
    // count stays equal to the number of slots with the flag set.
    if (slot.linked.exchange (linked) != linked)
        linkedCount.fetch_add (linked ? 1 : -1);
}

MixLinkRegistry::Registration MixLinkRegistry::registerInstance (VelmorPreAudioProcessor& processor)
{
    Registration registration;
    // The first registration gets generation 1, the next 2, and so on.
    registration.generation = nextGeneration.fetch_add (1) + 1;

    for (int i = 0; i < slotCount; ++i)
    {
        std::int32_t expected = 0;

        if (slots[(size_t) i].generation.compare_exchange_strong (expected, registration.generation))
        {
            // A claimed slot starts in console 0, so it never inherits the previous owner's
            // console.
            slots[(size_t) i].group.exchange (0);
            registration.slot = i;
            break;
        }
    }

    // Listed also without a slot, so that console-wide switches still reach it.
    const std::lock_guard<std::mutex> lock (mutex);
    entries.push_back ({ &processor, 0, -1 });
    return registration;
}

void MixLinkRegistry::unregisterInstance (VelmorPreAudioProcessor& processor, int slot, int generation)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [&] (const Entry& e) { return e.processor == &processor; }),
                       entries.end());
    }

    if (holds (slot, generation))
    {
        auto& s = slots[(size_t) slot];
        // The flag and the count are cleared before the generation is freed. Freeing first would
        // let a new owner claim the slot and then lose its flag to this call.
        exchangeLinked (s, false);
        s.generation.exchange (0);
    }
}

void MixLinkRegistry::updateSlot (int slot, int generation, bool linked, std::uint64_t group) noexcept
{
    if (! holds (slot, generation))
        return;

    auto& s = slots[(size_t) slot];
    s.group.exchange (group);
    exchangeLinked (s, linked);
}

void MixLinkRegistry::setSlotGroup (int slot, int generation, std::uint64_t group) noexcept
{
    if (holds (slot, generation))
        slots[(size_t) slot].group.exchange (group);
}

void MixLinkRegistry::setSlotLinked (int slot, bool linked) noexcept
{
    if (slot >= 0 && slot < slotCount)
        exchangeLinked (slots[(size_t) slot], linked);
}

bool MixLinkRegistry::isGroupLinked (std::uint64_t group) const noexcept
{
    // Console 0 is never linked, and a zero count means no slot can match, so the scan over all
    // slotCount slots is skipped.
    if (group == 0 || linkedCount.load() <= 0)
        return false;

    for (const auto& s : slots)
        if (s.generation.load() != 0 && s.group.load() == group && s.linked.load())
            return true;

    return false;
}

void MixLinkRegistry::setGroupLinked (bool linked, std::uint64_t group)
{
    if (group == 0)
        return;

    for (int i = 0; i < slotCount; ++i)
    {
        auto& s = slots[(size_t) i];

        if (s.generation.load() != 0 && s.group.load() == group)
            setSlotLinked (i, linked);
    }

    const std::lock_guard<std::mutex> lock (mutex);

    for (auto& entry : entries)
    {
        if (entry.processor->getCurrentConsoleId() == group)
        {
            entry.group = group;
            entry.pendingLink = linked ? 1 : 0;
        }
    }
}

void MixLinkRegistry::takePendingLink (VelmorPreAudioProcessor& processor)
{
    int value = -1;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = std::find_if (entries.begin(), entries.end(),
                                   [&] (const Entry& e) { return e.processor == &processor; });

        if (found == entries.end())
            return;

        // A value posted for another console is dropped, so a strip that moved after
        // setGroupLinked keeps its own switch.
        if (found->group == processor.getCurrentConsoleId())
            value = found->pendingLink;

        found->pendingLink = -1;
    }

    // The parameter write happens after the lock is released, so the registry mutex is not held
    // while the host is notified.
    if (value >= 0)
        setMixLinkParameter (&processor, (float) value);
}

void MixLinkRegistry::setMixLinkParameter (VelmorPreAudioProcessor* processor, float value)
{
    if (processor != nullptr)
        processor->setParameterValue (ids::mixLink, value);
}
} // namespace velmor::pre
