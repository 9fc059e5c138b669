#pragma once

#include "velmor/console/connection.h"

#include <cstdint>
#include <map>
#include <optional>

namespace velmor
{
/** The console names an editor shows, read from the console link's directory
    and kept: when the directory lock is busy (another instance is changing
    the directory) the last name read stands in, so texts polled on every
    timer tick never flicker to a bare id or an empty name. Message thread. */
class ConsoleNameMemory
{
public:
    explicit ConsoleNameMemory (console::Connection& connection);

    /** The console's name as the directory has it now, else (lock busy) the
        last one read; nothing while no name could be read yet. */
    std::optional<juce::String> find (std::uint64_t consoleId);

    /** "<name> / Console XXXX", or the id form while no name is known. */
    juce::String label (std::uint64_t consoleId);

private:
    console::Connection& connection;
    std::map<std::uint64_t, juce::String> lastNames;
};
} // namespace velmor
