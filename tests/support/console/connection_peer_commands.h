#pragma once

// console_peer's commands for Connections living in the peer's process. Each
// command names the instance it works on (any word), so one peer can hold
// several instances. Numbers are decimal; names travel as hexadecimal bytes
// ("-" for an empty name) so that any byte sequence survives the line
// protocol.

#include "console/shared_block/block_names.h"
#include "velmor/console/connection.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/shared_words.h"
#include "console/shared_block/peer_text.h"
#include "console/shared_block/shared_block.h"

#include <cstdlib>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace velmor::testing
{
inline std::string toHexBytes (const std::string& bytes)
{
    if (bytes.empty())
        return "-";

    static const char* digits = "0123456789abcdef";
    std::string hex;

    for (unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }

    return hex;
}

inline std::string fromHexBytes (const std::string& hex)
{
    std::string bytes;

    if (hex == "-")
        return bytes;

    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char> (std::stoi (hex.substr (i, 2), nullptr, 16));

    return bytes;
}

class ConnectionCommands
{
public:
    // The reply to a "conn-..." command, or nothing for another command.
    std::optional<std::string> handle (const std::string& command, std::istream& in)
    {
        if (command.rfind ("conn-", 0) != 0)
            return std::nullopt;

        std::string id;
        in >> id;

        if (command == "conn-churn")
            return churn (std::atol (id.c_str())); // conn-churn <instances to look at>

        if (command == "conn-new")
        {
            std::string kind;
            in >> kind;
            auto& slot = instances[id];
            slot.reset();
            slot = std::make_unique<console::Connection> (kind == "bus", juce::String());
            return "ok token=" + std::to_string (slot->getToken()) + " entry=" + (slot->hasDirectoryEntry() ? "1" : "0");
        }

        auto found = instances.find (id);

        if (found == instances.end())
            return std::string ("error no instance ") + id;

        auto& connection = *found->second;

        if (command == "conn-delete")
        {
            instances.erase (found);
            return "ok";
        }

        if (command == "conn-join")
            return connection.joinConsole (readNumber (in)) ? "ok" : "failed";

        if (command == "conn-name")
        {
            std::string hex;
            in >> hex;
            const auto bytes = fromHexBytes (hex);
            connection.setDisplayName (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
            return "ok";
        }

        if (command == "conn-maintain")
        {
            connection.maintain();
            return "ok";
        }

        if (command == "conn-info")
        {
            std::ostringstream reply;
            reply << "token=" << connection.getToken() << " console=" << connection.getConsoleId()
                  << " model=" << connection.getModelIndex() << " hold=" << connection.isModelProtected()
                  << " link=" << connection.isModelLinkEnabled() << " entry=" << connection.hasDirectoryEntry();
            return reply.str();
        }

        if (command == "conn-list")
        {
            const auto rows = connection.listConsolePres();
            std::ostringstream reply;
            reply << "rows=" << rows.size();

            for (auto& row : rows)
                reply << " row=" << row.token << "," << row.consoleId << "," << toHexBytes (row.name.toStdString())
                      << "," << row.disconnectReady << "," << row.model << "," << row.modelProtected << ","
                      << row.hasModelLink;

            return reply.str();
        }

        if (command == "conn-send-connect" || command == "conn-send-disconnect")
        {
            const auto console = readNumber (in);
            console::Connection::TokenSet selected;

            for (std::uint64_t token = 0; in >> token;)
                selected.insert (token);

            const int written = command == "conn-send-connect" ? connection.sendConnectRequests (console, selected)
                                                               : connection.sendDisconnectRequests (console, selected);
            return std::to_string (written);
        }

        if (command == "conn-take-disconnect")
            return connection.takeDisconnectRequest (readNumber (in)) ? "1" : "0";

        if (command == "conn-take-connect")
            return std::to_string (connection.takeConnectRequest());

        if (command == "conn-model")
        {
            connection.setModelIndex (static_cast<int> (readSigned (in)));
            return "ok";
        }

        if (command == "conn-change-model")
        {
            connection.storeModelIndex (static_cast<int> (readSigned (in)));
            connection.broadcastModelChange();
            return "ok";
        }

        if (command == "conn-hold")
        {
            connection.setModelProtected (readNumber (in) != 0);
            return "ok";
        }

        if (command == "conn-apply")
        {
            console::ModelLinkUpdate update;
            connection.applyModelLinkRequests (update);
            return "model=" + std::to_string (update.model) + " changed=" + (update.protectionChanged ? "1" : "0");
        }

        if (command == "conn-protect")
        {
            const auto pre = readNumber (in);
            const auto console = readNumber (in);
            return connection.requestPreModelProtection (pre, console, readNumber (in) != 0) ? "1" : "0";
        }

        if (command == "conn-modellink")
            return connection.setConsoleModelLink (readNumber (in) != 0) ? "1" : "0";

        if (command == "conn-console-name")
            return toHexBytes (connection.getConsoleName (readNumber (in)).toStdString());

        return "error unknown command " + command;
    }

    // Closes every instance (an orderly exit).
    void clear() { instances.clear(); }

private:
    std::map<std::string, std::unique_ptr<console::Connection>> instances;

    // Creates, renames, moves and destroys instances over and over while
    // other processes do the same, until `wanted` instances have been looked
    // at (rounds whose instance got no entry or whose look missed the lock
    // do not count; a hundred times as many rounds end it in any case). Each
    // instance that got a directory entry must have exactly one, with its
    // parallel entries, its name and its console, whenever it is looked at
    // under the directory lock.
    static std::string churn (long wanted)
    {
        using namespace console;
        SharedBlock view;
        openAskingAgain (view, &openConnectTest, baseNameWithSuffix<ConnectTestBlock> (""), initNameWithSuffix<ConnectTestBlock> (""));
        SharedBlock models;
        openAskingAgain (models, &openModelLink, baseNameWithSuffix<ModelLinkBlock> (""), initNameWithSuffix<ModelLinkBlock> (""));
        auto* directory = view.as<ConnectTestBlock>();
        auto* links = models.as<ModelLinkBlock>();

        if (directory == nullptr || links == nullptr)
            return "error not open";

        long rounds = 0, checked = 0, violations = 0;

        while (checked < wanted && rounds < 100 * wanted)
        {
            ++rounds;
            const bool isBus = (rounds % 3) == 0;
            Connection instance (isBus, {});
            const juce::String name ("churn " + juce::String (rounds));
            const std::uint64_t console = 1 + static_cast<std::uint64_t> (rounds % 4);
            instance.setDisplayName (name);
            instance.joinConsole (console);
            instance.setModelIndex (static_cast<int> (rounds % 8));
            instance.broadcastModelChange();
            ModelLinkUpdate update;
            instance.applyModelLinkRequests (update);

            if (! instance.hasDirectoryEntry())
                continue;

            DirectoryLock lock (directory, nullptr);

            if (! lock.acquired())
                continue;

            int carrying = 0;

            for (int i = 0; i < directoryCapacity; ++i)
            {
                auto& entry = directory->entries[i];

                if (loadWord (entry.ownerToken) != instance.getToken())
                    continue;

                ++carrying;

                // What the last successful publish wrote; a publish that
                // missed the lock leaves the previous one in place. An
                // instance whose MODEL LINK block did not open (another
                // process held its init lock too long) has no link entry.
                const bool linkCarried = loadWord (links->entries[i].ownerToken) == instance.getToken();
                const bool consistent = (entry.isBus != 0) == isBus
                                     && (entry.consoleId == console || entry.consoleId == 0)
                                     && linkCarried == instance.hasModelLinkBlock()
                                     && juce::CharPointer_UTF8::isValidString (entry.name, nameFieldBytes);

                if (! consistent)
                    ++violations;
            }

            ++checked;

            if (carrying != 1)
                ++violations;
        }

        return "done " + std::to_string (rounds) + " " + std::to_string (checked) + " " + std::to_string (violations);
    }

    // Opens a block, asking again while another process holds its init lock
    // beyond the 50 ms an opener waits: peers that start together open
    // together, and a loaded machine may stall the one initialising.
    static void openAskingAgain (console::SharedBlock& block,
                                 void (*open) (console::SharedBlock&, const juce::String&, const juce::String&),
                                 const juce::String& baseName, const juce::String& initName)
    {
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            open (block, baseName, initName);

            if (block.getOpenResult() != platform::BlockOpenResult::initLockTimedOut)
                return;
        }
    }

    static std::uint64_t readNumber (std::istream& in)
    {
        std::uint64_t value = 0;
        in >> value;
        return value;
    }

    static long long readSigned (std::istream& in)
    {
        long long value = 0;
        in >> value;
        return value;
    }
};
} // namespace velmor::testing
