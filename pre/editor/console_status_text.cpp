/*
 * Picks the console status line by testing, in a fixed order, an unusable membership, the original
 * flag, more than one bus, no console and no bus, and only then shows the console's name.
 */
#include "console_status_text.h"

namespace velmor::pre
{
juce::String chooseConsoleStatusText (std::uint64_t consoleId, bool available, const console::CompareStatus& status,
                                      const std::function<juce::String (std::uint64_t)>& consoleName)
{
    if (consoleId != 0 && ! available)
        return "CONSOLE: UNAVAILABLE";
    if (status.original)
        return "CONSOLE: ORIGINAL";
    if (status.busCount >= 2)
        return "CONSOLE: DUPLICATE BUS";
    if (consoleId == 0)
        return "CONNECT IN BUS";
    // Only a nonzero, usable console with exactly one bus reaches the name.
    if (status.busCount == 0)
        return "CONSOLE: BUS MISSING";

    // Whole characters, never a cut through one.
    const auto name = consoleName != nullptr ? consoleName (consoleId) : juce::String();
    return "CONNECTED: " + name.substring (0, maxStatusConsoleNameLength);
}
} // namespace velmor::pre
