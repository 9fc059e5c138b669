#pragma once

#include "velmor/console/audio_side.h"
#include "velmor/console/compare_types.h"
#include "velmor/console/directory_types.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace velmor::console
{
// Shared-block layouts, known only inside the console library.
struct ConnectTestBlock;
struct DisconnectBlock;
struct DisconnectEntry;
struct DiscoveryRetirementBlock;
struct ModelLinkBlock;
struct ModelLinkEntry;

// A console is a group of plug-in instances that find each other: a mix bus
// and the channel strips that feed it, in any host process of the logon
// session, meeting in named shared memory with no server. The mix bus draws
// the console's 64-bit id (0 means no console); channel strips join by that
// id, then follow the mix bus's compare side and tone and share their load
// readings with the console.
//
// One plug-in instance's attachment to the console link: its owner token,
// its entry in the console directory (with the parallel disconnect and
// model-link entries at the same index), its display name and its console.
//
// Processors and editors use only these members; none of them touches a
// shared block, and this header shows none of the blocks' layouts. Everything here runs on the message thread (timers, editors,
// state calls, track-name changes) and never on the audio thread: the
// directory operations take the inter-process directory lock for at most
// 5 ms each, and the Connection's mutex is always taken before that lock,
// never while holding it. The audio thread uses audioSide() and setTone()
// only, which take no lock.
//
// Each console joined is a membership (console_membership.h); the audio
// thread adopts the current one at the start of a block, and older ones are
// freed only once it can no longer be using them.
//
// Every directory operation gives up quietly when the lock is not obtained
// or a block failed to open, reporting none, 0, false or an empty list; the
// periodic callers (maintain, the timers) simply try again later.
class Connection
{
public:
    using TokenSet = std::set<std::uint64_t>;

    // Opens the four directory blocks under the name suffix (both plug-ins
    // pass an empty one), lists the instance at once as "Unnamed PRE" or
    // "BUS", and starts outside any console.
    Connection (bool isBus, const juce::String& nameSuffix);

    // Removes the instance's directory entry (or, when the directory lock
    // cannot be had, leaves it for the next lock holder to remove) and closes
    // the blocks.
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    //==============================================================================
    bool isBus() const noexcept { return bus; }
    std::uint64_t getToken() const noexcept { return token; }
    std::uint64_t getConsoleId() const noexcept { return consoleId.load(); }

    // Whether a directory entry has been published (false while the
    // directory was full or locked at every attempt so far).
    bool hasDirectoryEntry() const noexcept { return hasEntry.load(); }

    // Whether the MODEL LINK block is open. When it could not be opened
    // (another process held its init lock too long) the instance has no
    // model link entry until maintain opens it.
    bool hasModelLinkBlock() const noexcept;

    // Makes the given console current (0 leaves every console) and
    // republishes the directory entry for it. Returns whether the instance
    // is now usable in that console. Joining the console that is already
    // current and usable changes nothing; a console that was not usable is
    // tried again.
    bool joinConsole (std::uint64_t consoleId);

    // Periodic upkeep, which also heals what other processes damaged: blocks
    // that could not be opened are tried again, and blocks whose files
    // another process removed or replaced are opened again at their names
    // (the directory, the tone block, and the current console, which is
    // joined there), so that this instance meets the ones that opened the
    // new files, staying on the blocks it holds while the names cannot be
    // opened; a mix bus heartbeats its compare entry; dead entries of the telemetry and
    // tone blocks are swept, and so are copies of this module's tokens in
    // entries it never claimed; a current console whose compare or telemetry
    // entry was lost (or that could not be joined) is joined again, at most
    // once per 200 ms; the directory entry is republished (re-creating one
    // lost to a full directory, a missed lock or another writer, and
    // refreshing the parallel entries); a mix bus claims its tone entry again
    // when it lost it and rewrites its console id and values otherwise; and
    // memberships the audio thread has left are freed.
    void maintain();

    // Whether the current console could be joined (its compare entry and,
    // for a channel strip, its telemetry entry were had) and still holds
    // both. Always true outside a console.
    bool isConsoleAvailable() const;

    // Whether a block this instance needs exists but is damaged (held by
    // other instances with a header that does not read its layout), so that
    // part of the console link stays unavailable until they all close it;
    // or could not be opened; or was removed or replaced under this instance
    // and what is at its name now cannot be opened, so that instances
    // opening it cannot meet this one. A process says so once per fault on
    // the standard error stream.
    bool isLinkDamaged() const;

    //==============================================================================
    // Compare exchange, message thread.

    // Mix bus: switches its console to ORIGINAL (true) or PROCESSED. False
    // unless it holds its compare entry and is its console's one live mix bus.
    bool setCompareState (bool original);

    // The current console's live mix buses and whether it is in ORIGINAL.
    CompareStatus getCompareStatus();

    // Mix bus: the channel strips of its console, fresh and settled.
    PreActivity getPreActivity();

    // Every console a live mix bus names (for the console choosers).
    std::vector<ConsoleListItem> listConsoles();

    //==============================================================================
    // Tone (mix bus): the Pre Drive and alive amount for the channel strips
    // of its console, held to 0..24 dB and 0..4. Lock-free; nothing without
    // a tone entry (all 32 taken).
    void setTone (float preDriveDb, float aliveAmount) noexcept;
    bool hasToneEntry() const noexcept;

    //==============================================================================
    // The audio thread's side, for the processors' block frames (and
    // releaseResources and destruction).
    AudioSide& audioSide() noexcept;

    // The host's track name became `name` (an empty name included): it is
    // the display name from now on and is published at once.
    void setDisplayName (const juce::String& name);
    juce::String getDisplayName() const;

    //==============================================================================
    // Directory. Writes this instance's entry for console `consoleId` with
    // `name` (or "BUS" / "Unnamed PRE" for an empty one), taking the first
    // free slot when it has none; the parallel disconnect and model-link
    // entries start afresh when the slot or the console changed.
    void publishEntry (std::uint64_t consoleId, const juce::String& name);

    // Removes the entry and closes the four blocks; later calls do nothing.
    void closeDirectory();

    // Mix bus: the live channel strips of the directory, in directory order.
    // Entries of processes that have died are removed on the way.
    std::vector<ConsolePreEntry> listConsolePres();

    //==============================================================================
    // Requests (a mix bus sends, a channel strip takes).

    // Mix bus: asks the selected channel strips that are in no console to
    // join console `consoleId`. Returns the number of requests written.
    int sendConnectRequests (std::uint64_t consoleId, const TokenSet& selectedPres);

    // Mix bus, only as the one live mix bus of `consoleId`: asks the selected
    // channel strips of that console to leave it. Returns the number written.
    int sendDisconnectRequests (std::uint64_t consoleId, const TokenSet& selectedPres);

    // Channel strip: takes a pending request to leave `currentConsoleId`
    // (clearing it in any case); true only for an authentic request, from
    // the one live mix bus of the console this instance is in.
    bool takeDisconnectRequest (std::uint64_t currentConsoleId);

    // Channel strip: takes a pending connect request (clearing it); the
    // console offered, or 0 for none or while already in a console.
    std::uint64_t takeConnectRequest();

    //==============================================================================
    // Model link.

    // Channel strip: the current model (clamped to modelCount), kept here and
    // published in the directory.
    void setModelIndex (int model);

    // Channel strip: the model only, without touching the directory (an
    // editor's circuit click, followed by broadcastModelChange).
    void storeModelIndex (int model) noexcept;
    int getModelIndex() const noexcept { return modelIndex.load(); }

    // Channel strip: holds or releases the model against the model link;
    // pending model-link requests and hold commands are cancelled.
    void setModelProtected (bool hold);
    bool isModelProtected() const noexcept { return modelProtected.load(); }

    // Channel strip: passes this instance's model to the other channel
    // strips of its console that do not hold theirs, when the console's one
    // mix bus has MODEL LINK on.
    void broadcastModelChange();

    // Channel strip, every timer tick: applies an authentic pending hold
    // command and model request (a hold wins over a model posted with it),
    // then clears both.
    void applyModelLinkRequests (ModelLinkUpdate& update);

    // Mix bus, as the one live mix bus of `consoleId`: asks one channel strip
    // of that console to hold (or release) its model. True when posted.
    bool requestPreModelProtection (std::uint64_t preToken, std::uint64_t consoleId, bool hold);

    // Mix bus, as the one live mix bus of its console: switches MODEL LINK,
    // cancelling the console's model requests in flight when it changes.
    // True when the switch was written.
    bool setConsoleModelLink (bool enabled);

    // Mix bus, restoring saved state: sets MODEL LINK here and in the
    // directory whether or not this is its console's only mix bus, and
    // cancels the console's model requests in flight. Without the lock only
    // the flag here is set; the next publishEntry writes it.
    void restoreConsoleModelLink (bool enabled);
    bool isModelLinkEnabled() const noexcept { return modelLinkEnabled.load(); }

    //==============================================================================
    // Console names. The display name of the console's first live mix bus in
    // the directory, or an empty string (also when the lock is not obtained).
    juce::String getConsoleName (std::uint64_t consoleId);

    // The same, but nothing at all when the directory lock is not obtained,
    // so that a caller can tell "no name" from "could not look".
    std::optional<juce::String> findConsoleName (std::uint64_t consoleId);

    // "<mix-bus name> / Console XXXX", or the id form alone without a name.
    juce::String getConsoleLabel (std::uint64_t consoleId);

private:
    // The four directory blocks, the tone link, the memberships and the audio
    // thread's side (connection_links.h, inside the console library).
    struct Links;

    std::atomic<bool> hasEntry { false };
    const bool bus;
    const std::uint64_t token;
    std::atomic<int> modelIndex { -1 };
    std::atomic<bool> modelProtected { false };
    std::atomic<bool> modelLinkEnabled { false };

    // Guards the name, the memberships and the console changes; taken before
    // the directory lock.
    mutable std::mutex mutex;
    juce::String name;
    std::atomic<std::uint64_t> consoleId { 0 };
    const std::unique_ptr<Links> links;

    // When a console was last joined again by maintain (millisecond counter).
    bool rejoinedBefore = false;
    std::uint32_t lastRejoinMs = 0;

    // The console of the last entry this instance wrote: tells a mix bus
    // whose entry had to be re-created in a fresh slot whether its console
    // really changed (only then does MODEL LINK switch off).
    std::uint64_t publishedConsoleId = 0;

    ConnectTestBlock* directoryView() const noexcept;
    DisconnectBlock* disconnectView() const noexcept;
    DiscoveryRetirementBlock* retirementView() const noexcept;
    ModelLinkBlock* modelLinkView() const noexcept;

    // Index of this instance's directory entry, -1 when it has none. With the
    // directory lock held.
    int findOwnIndex (ConnectTestBlock& directory) const noexcept;

    // The parallel entries at the own index, when they carry this token.
    DisconnectEntry* ownDisconnectEntry (int index) const noexcept;
    ModelLinkEntry* ownModelLinkEntry (int index) const noexcept;

    // Frees the memberships the audio thread can no longer be using (mutex held).
    void pruneMemberships();

    // Removes this instance's entry from `directory` (or posts its removal
    // when the lock cannot be had); hasEntry is false afterwards.
    void removeEntryFrom (ConnectTestBlock* directory, DiscoveryRetirementBlock* retirement);

    // Moves to the directory blocks now at their names when another process
    // removed or replaced their files (mutex held, message thread).
    void renewReplacedDirectory();

    // Whether any block of this instance is damaged, reporting each (mutex held).
    bool findDamagedBlock() const noexcept;
};

//==============================================================================
// "Not connected" for console 0, else "Console " and the last four upper-case
// hexadecimal digits of the id (fewer when the id has fewer).
juce::String formatConsoleId (std::uint64_t consoleId);

// "<mix-bus name> / Console XXXX", or the id form alone for an empty name.
juce::String formatConsoleLabel (const juce::String& consoleName, std::uint64_t consoleId);
} // namespace velmor::console
