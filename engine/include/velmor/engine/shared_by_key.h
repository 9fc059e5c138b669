#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <mutex>

namespace nam
{
// A process-wide set of read-only values, one per key, made on first demand
// and shared by everyone who asks for the same key while anyone holds it; the
// last holder frees it. Safe to use from several threads at once: callers
// asking for the same key at the same time wait for one making, callers
// asking for different keys do not wait for each other.
template <typename Key, typename Value>
class SharedByKey
{
public:
    // make() returns the new value; it is kept for later callers only when
    // keep(value) is true (a failed value goes back to this caller alone).
    // A kept value is handed out only when matches(value) confirms it is what
    // this caller asked for (a key that is only a summary, such as a hash,
    // can be shared by different requests); otherwise this caller gets a
    // value of its own, made by make() and not kept.
    template <typename Make, typename Keep, typename Matches>
    std::shared_ptr<const Value> get (const Key& key, Make&& make, Keep&& keep, Matches&& matches)
    {
        const auto entry = entryFor (key);

        const std::lock_guard<std::mutex> lock (entry->making);
        auto kept = entry->value.lock();
        if (kept != nullptr && matches (*kept))
            return kept;

        std::shared_ptr<const Value> value = make();
        if (kept == nullptr && keep (*value))
            entry->value = value;
        return value;
    }

    template <typename Make, typename Keep>
    std::shared_ptr<const Value> get (const Key& key, Make&& make, Keep&& keep)
    {
        return get (key, std::forward<Make> (make), std::forward<Keep> (keep), [] (const Value&) { return true; });
    }

    template <typename Make>
    std::shared_ptr<const Value> get (const Key& key, Make&& make)
    {
        return get (key, std::forward<Make> (make), [] (const Value&) { return true; });
    }

private:
    struct Entry
    {
        std::mutex making;
        std::weak_ptr<const Value> value;
    };

    std::shared_ptr<Entry> entryFor (const Key& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Forget values nobody holds any more. An entry only this set holds
        // can be looked at once its making lock is free: that lock orders the
        // look after the last making.
        for (auto it = entries.begin(); it != entries.end();)
        {
            auto& entry = *it->second;
            bool unused = false;
            if (it->second.use_count() == 1 && entry.making.try_lock())
            {
                unused = entry.value.expired();
                entry.making.unlock();
            }
            it = unused ? entries.erase (it) : std::next (it);
        }

        auto& entry = entries[key];
        if (entry == nullptr)
            entry = std::make_shared<Entry>();
        return entry;
    }

    std::mutex mutex;
    std::map<Key, std::shared_ptr<Entry>> entries;
};
} // namespace nam
