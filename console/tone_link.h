#pragma once

#include "shared_block/layouts.h"
#include "velmor/console/link_readings.h"
#include "shared_block/shared_block.h"
#include "shared_block/stuck_claims.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace velmor::console
{
// Tone values come from another process and may be anything. Both the writer
// and every reader hold them to the same rules, so a channel strip never
// applies a gain or an alive amount the mix bus could not have sent:
// Pre Drive non-finite or negative reads as 0 dB and is capped at 24 dB; a
// non-finite alive amount reads as 1.0 (neutral), any other is held to 0..4.
float sanitisePreDriveDb (float preDriveDb) noexcept;
float sanitiseAliveAmount (float aliveAmount) noexcept;
ToneValues sanitiseTone (ToneValues values) noexcept;

// An instance's attachment to the tone block. A mix bus owns one entry, which
// follows its console id and carries its Pre Drive and alive amount; channel
// strips own none and read the entry of their console's mix bus every block.
//
// Writes are atomic exchanges on the own entry; reads take no lock and accept
// an entry only when its owner token and console id are unchanged after the
// values were read.
//
// The mix bus keeps its console id and tone values here too, so that an
// entry lost to another process can be claimed again with them (maintain).
//
// The block itself can be replaced under the link (another process removed
// its file): renewIfReplaced moves to the block now at the name. The audio
// thread (read) and whichever thread sets the tone may be inside the old
// block at that moment, so each of them counts itself in while it uses the
// block, and a block left behind is unmapped only once nobody was counted
// in after the new one had been put in its place.
class ToneLink
{
public:
    // Opens the tone block under the name suffix and sweeps entries of dead
    // processes. A mix bus (claimEntry) then claims the first free entry for
    // console 0 with neutral values; with all 32 taken it has none.
    ToneLink (const juce::String& nameSuffix, bool claimEntry);

    // Gives the own entry back (console id 0 first, then the owner) and closes.
    ~ToneLink();

    // The same, ahead of destruction (the owning Connection gives its tone
    // entry back before it leaves the directory). Later calls do nothing;
    // reads then give the neutral values.
    void close() noexcept;

    ToneLink (const ToneLink&) = delete;
    ToneLink& operator= (const ToneLink&) = delete;

    bool isMapped() const noexcept { return base.load() != nullptr; }

    // Whether a mix bus holds an entry that still carries its token.
    bool hasEntry() const noexcept;
    int getEntryIndex() const noexcept { return ownIndex.load(); }

    // Mix bus: the console its entry names (0 = none). Message thread.
    void setConsoleId (std::uint64_t consoleId) noexcept;

    // Mix bus: its Pre Drive (dB) and alive amount, held to the tone rules.
    // Lock-free, any thread.
    void setTone (float preDriveDb, float aliveAmount) noexcept;

    // Mix bus, message thread (under the owning Connection's mutex): an entry
    // that no longer carries the token (swept by a process that misjudged
    // this one dead, overwritten by a stray writer) is claimed again; an
    // entry still owned gets its console id and values written again; copies
    // of this module's tone tokens in other entries are freed. Returns
    // whether the mix bus holds an entry afterwards.
    bool maintain() noexcept;

    // The values of the one live mix-bus entry of `consoleId`, sanitised.
    // Nothing (the neutral values) for console 0, an unmapped block, or when
    // none or more than one entry names the console.
    ToneValues read (std::uint64_t consoleId) const noexcept;

    // How many live entries name `consoleId` (tests and diagnostics).
    int countEntries (std::uint64_t consoleId) const noexcept;

    // Frees entries of dead processes, and entries left "being claimed" for
    // a second or more, as seen at `now`. Message thread (under the owning
    // Connection's mutex) only. Returns the number freed.
    int sweepDeadEntries (std::uint32_t now = timing::millisecondCounter()) noexcept;

    // Whether the tone block is damaged (shared_block.h), reporting it.
    bool isDamaged() const noexcept { return isBlockDamaged<ConsoleToneTestBlock> (block); }

    // Message thread (under the owning Connection's mutex): when the tone
    // block was removed or replaced by another process, moves to the block
    // now at its name. A mix bus gives its entry in the old block back and
    // claims one in the new block with its console id and values. The old
    // block stays mapped until no reader can be inside it any more (checked
    // here and on every later call). Returns what was found.
    BlockRenewal renewIfReplaced() noexcept;

    // Blocks left behind and not yet unmapped (tests and diagnostics).
    int countBlocksLeftBehind() const noexcept { return static_cast<int> (leftBehind.size()); }

private:
    const bool claims;
    SharedBlock block;
    std::atomic<ConsoleToneTestBlock*> base { nullptr };

    // Lock-free users inside the block right now (read, setTone, hasEntry),
    // and the blocks replaced since, still mapped for them. Message thread.
    mutable std::atomic<int> users { 0 };
    std::vector<SharedBlock> leftBehind;

    // Changed on the message thread while setTone may run elsewhere: the
    // token is published after the entry, and a reader that sees them out
    // of step simply finds the entry not (yet) its own.
    std::atomic<ConsoleToneTestEntry*> own { nullptr };
    std::atomic<int> ownIndex { -1 };
    std::atomic<std::uint64_t> token { 0 };

    // What the entry should hold.
    std::atomic<std::uint64_t> wantedConsoleId { 0 };
    std::atomic<float> wantedPreDriveDb { 0.0f };
    std::atomic<float> wantedAliveAmount { 1.0f };

    StuckClaimWatch<toneEntryCount> stuckClaims;

    // Counts a lock-free user in for its lifetime.
    class Use
    {
    public:
        explicit Use (std::atomic<int>& count) noexcept : users (count) { users.fetch_add (1); }
        ~Use() { users.fetch_sub (1); }
        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;

    private:
        std::atomic<int>& users;
    };

    void claimEntry() noexcept;
    void unmapBlocksLeftBehind() noexcept;
    void writeWanted (ConsoleToneTestEntry& entry) noexcept;
    ConsoleToneTestEntry* ownEntry() const noexcept;
    ToneValues readLiveEntries (std::uint64_t consoleId, int& count) const noexcept;
};
} // namespace velmor::console
