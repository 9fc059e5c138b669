#pragma once

// console_peer's commands for instances that take part in consoles: each
// "ex-..." command names its instance (any word). An instance is a
// Connection and, unless switched off, a simulated audio thread that runs
// the console steps of its processor's block frame every 2 ms, with a bypass
// crossfade of 10 blocks that follows the console's compare side.

#include "velmor/console/audio_side.h"
#include "velmor/console/connection.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace velmor::testing
{
class ConsoleInstance
{
public:
    explicit ConsoleInstance (bool isBus) : connection (isBus, juce::String()), bus (isBus) {}

    ~ConsoleInstance()
    {
        stopAudio();
        connection.audioSide().releaseEntries();
    }

    void startAudio()
    {
        if (audioThread.joinable())
            return;

        stop = false;
        audioThread = std::thread ([this]
        {
            while (! stop.load())
            {
                runBlock (console::timing::millisecondCounter());
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    void stopAudio()
    {
        stop = true;

        if (audioThread.joinable())
            audioThread.join();
    }

    // One block of the processor's frame at time `now`.
    void runBlock (std::uint32_t now)
    {
        auto& audio = connection.audioSide();
        const auto& block = audio.beginBlock (now);
        readingsWritten.fetch_add (1); // odd: this block's readings are being written
        lastOriginal = block.original;
        lastBusCount = block.status.busCount;
        lastToneValid = block.toneLinkValid;

        if (! bus)
        {
            const auto tone = audio.readTone();
            lastDrive = tone.preDriveDb;
            lastAlive = tone.aliveAmount;

            if (watching.load())
            {
                watchedBlocks.fetch_add (1);

                if (tone.preDriveDb != watchedDrive.load() || tone.aliveAmount != watchedAlive.load()
                    || block.original != watchedOriginal.load())
                    blocksOffWatch.fetch_add (1);
            }

            const bool wantProcessed = ! block.original;

            if (! wantProcessed || ! block.toneLinkValid)
                audio.deactivateTelemetry();
            else
                audio.publishTelemetry (publishActive.load(), load.load(), now);

            // The bypass crossfade: 10 blocks from one side to the other.
            const int target = wantProcessed ? fadeSteps : 0;
            mix += (target > mix) - (target < mix);
            audio.acknowledgeCompare (mix == target, now);
        }

        const auto reading = audio.readTelemetry (now);
        lastCount = reading.count;
        lastSum = reading.sum;
        audio.endBlock();
        blocks.fetch_add (1);
        readingsWritten.fetch_add (1); // even: all of them belong to one block
    }

    // Calls `read` until it ran while no block wrote its readings (the count
    // even and unchanged around it), so that what it read is all of one
    // block, never the first fields of one and the rest of the previous one.
    template <typename Read>
    void readOneBlocksReadings (Read&& read) const
    {
        for (;;)
        {
            const auto before = readingsWritten.load();

            if (before % 2 == 0)
            {
                read();

                if (readingsWritten.load() == before)
                    return;
            }

            std::this_thread::yield();
        }
    }

    // From now on, counts the blocks whose tone or compare side differ from
    // these (a channel strip's every block, not a sample of them).
    void watch (float drive, float alive, bool original)
    {
        watching = false;
        watchedDrive = drive;
        watchedAlive = alive;
        watchedOriginal = original;
        watchedBlocks = 0;
        blocksOffWatch = 0;
        watching = true;
    }

    console::Connection connection;
    const bool bus;
    std::atomic<float> load { 0.0f };
    std::atomic<bool> publishActive { true };

    std::atomic<bool> lastOriginal { false }, lastToneValid { false };
    std::atomic<int> lastBusCount { 0 }, lastCount { 0 };
    std::atomic<float> lastDrive { 0.0f }, lastAlive { 1.0f }, lastSum { 0.0f };
    std::atomic<long> blocks { 0 };

    std::atomic<bool> watching { false }, watchedOriginal { false };
    std::atomic<float> watchedDrive { 0.0f }, watchedAlive { 1.0f };
    std::atomic<long> watchedBlocks { 0 }, blocksOffWatch { 0 };

private:
    std::atomic<long> readingsWritten { 0 };
    static constexpr int fadeSteps = 10;
    int mix = fadeSteps; // audio thread only
    std::atomic<bool> stop { false };
    std::thread audioThread;
};

class MembershipCommands
{
public:
    // The reply to an "ex-..." command, or nothing for another command.
    std::optional<std::string> handle (const std::string& command, std::istream& in)
    {
        if (command.rfind ("ex-", 0) != 0)
            return std::nullopt;

        std::string id;
        in >> id;

        if (command == "ex-new")
        {
            // ex-new <id> pre|bus [noaudio]
            std::string kind, audio;
            in >> kind >> audio;
            auto& slot = instances[id];
            slot.reset();
            slot = std::make_unique<ConsoleInstance> (kind == "bus");

            if (audio != "noaudio")
                slot->startAudio();

            return "ok token=" + std::to_string (slot->connection.getToken());
        }

        auto found = instances.find (id);

        if (found == instances.end())
            return "error no instance " + id;

        auto& instance = *found->second;
        auto& connection = instance.connection;

        if (command == "ex-delete")
        {
            instances.erase (found);
            return "ok";
        }

        if (command == "ex-join")
            return connection.joinConsole (readNumber (in)) ? "ok" : "failed";

        if (command == "ex-maintain")
        {
            connection.maintain();
            return "ok";
        }

        if (command == "ex-list")
        {
            // The channel strips the instance (a mix bus) lists, by token.
            std::ostringstream reply;
            const auto rows = connection.listConsolePres();
            reply << "rows=" << rows.size();

            for (auto& row : rows)
                reply << " row=" << row.token;

            return reply.str();
        }

        if (command == "ex-damaged")
            return connection.isLinkDamaged() ? "1" : "0";

        if (command == "ex-available")
            return connection.isConsoleAvailable() ? "1" : "0";

        if (command == "ex-compare")
            return connection.setCompareState (readNumber (in) != 0) ? "1" : "0";

        if (command == "ex-status")
        {
            const auto status = connection.getCompareStatus();
            return "buses=" + std::to_string (status.busCount) + " original=" + (status.original ? "1" : "0");
        }

        if (command == "ex-activity")
        {
            const auto activity = connection.getPreActivity();
            return "connected=" + std::to_string (activity.connected) + " fresh=" + std::to_string (activity.fresh)
                 + " settled=" + std::to_string (activity.settled);
        }

        if (command == "ex-consoles")
        {
            std::ostringstream reply;
            const auto consoles = connection.listConsoles();
            reply << "count=" << consoles.size();

            for (auto& item : consoles)
                reply << " console=" << item.consoleId << "," << item.duplicate;

            return reply.str();
        }

        if (command == "ex-tone")
        {
            float drive = 0.0f, alive = 1.0f;
            in >> drive >> alive;
            connection.setTone (drive, alive);
            return connection.hasToneEntry() ? "ok" : "no-entry";
        }

        if (command == "ex-load")
        {
            // ex-load <id> <load> <active>: what the audio thread publishes.
            float value = 0.0f;
            int active = 1;
            in >> value >> active;
            instance.load = value;
            instance.publishActive = active != 0;
            return "ok";
        }

        if (command == "ex-audio")
        {
            std::string state;
            in >> state;

            if (state == "on")
                instance.startAudio();
            else
                instance.stopAudio();

            return "ok";
        }

        if (command == "ex-run-block")
        {
            // ex-run-block <id> <now>: one block at an injected time (audio
            // thread off).
            instance.runBlock (static_cast<std::uint32_t> (readNumber (in)));
            return blockReply (instance);
        }

        if (command == "ex-block")
            return blockReply (instance);

        if (command == "ex-watch")
        {
            // ex-watch <id> <drive> <alive> <original>
            float drive = 0.0f, alive = 1.0f;
            int original = 0;
            in >> drive >> alive >> original;
            instance.watch (drive, alive, original != 0);
            return "ok";
        }

        if (command == "ex-watched")
            return "blocks=" + std::to_string (instance.watchedBlocks.load()) + " off="
                 + std::to_string (instance.blocksOffWatch.load());

        return "error unknown command " + command;
    }

    // Stops every audio thread and closes every instance (before exiting).
    void clear() { instances.clear(); }

private:
    std::map<std::string, std::unique_ptr<ConsoleInstance>> instances;

    static std::uint64_t readNumber (std::istream& in)
    {
        std::uint64_t value = 0;
        in >> value;
        return value;
    }

    // What the instance's last block saw.
    static std::string blockReply (const ConsoleInstance& instance)
    {
        std::ostringstream reply;
        instance.readOneBlocksReadings ([&]
        {
            reply.str ({});
            reply << "blocks=" << instance.blocks.load() << " original=" << instance.lastOriginal.load()
                  << " buses=" << instance.lastBusCount.load() << " tonevalid=" << instance.lastToneValid.load()
                  << " drive=" << instance.lastDrive.load() << " alive=" << instance.lastAlive.load()
                  << " count=" << instance.lastCount.load() << " sum=" << instance.lastSum.load();
        });
        return reply.str();
    }
};
} // namespace velmor::testing
