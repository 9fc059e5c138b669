/*
 * Remembers the last name the connection reported for each console id, so a console the connection
 * no longer names still gets its earlier name.
 */
#include "velmor/kit/services/console_name_memory.h"

namespace velmor
{
ConsoleNameMemory::ConsoleNameMemory (console::Connection& c) : connection (c)
{
}

std::optional<juce::String> ConsoleNameMemory::find (std::uint64_t consoleId)
{
    if (auto name = connection.findConsoleName (consoleId))
    {
        lastNames[consoleId] = *name;
        return name;
    }

    if (const auto known = lastNames.find (consoleId); known != lastNames.end())
        return known->second;
    return std::nullopt;
}

juce::String ConsoleNameMemory::label (std::uint64_t consoleId)
{
    // An id with neither a live nor a remembered name passes an empty string to
    // formatConsoleLabel.
    return console::formatConsoleLabel (find (consoleId).value_or (juce::String()), consoleId);
}
} // namespace velmor
