// The texts that show a console: its mix bus's display name and a short form
// of its id.

#include "velmor/console/connection.h"

#include "shared_block/directory_lock.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/peer_text.h"
#include "shared_block/shared_words.h"

namespace velmor::console
{
juce::String formatConsoleId (std::uint64_t consoleId)
{
    if (consoleId == 0)
        return "Not connected";

    // The last four hexadecimal digits, without the leading zeros of the
    // whole id: an id below 0x1000 shows fewer.
    char digits[4];
    int count = 0;

    for (auto value = consoleId; value != 0 && count < 4; value >>= 4)
        digits[count++] = "0123456789ABCDEF"[value & 0xf];

    juce::String text ("Console ");

    while (count > 0)
        text << juce::String::charToString (static_cast<juce::juce_wchar> (digits[--count]));

    return text;
}

juce::String Connection::getConsoleName (std::uint64_t wantedConsoleId)
{
    return findConsoleName (wantedConsoleId).value_or (juce::String());
}

std::optional<juce::String> Connection::findConsoleName (std::uint64_t wantedConsoleId)
{
    auto* directory = directoryView();

    if (directory == nullptr || wantedConsoleId == 0)
        return juce::String();

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return std::nullopt;

    // When two live mix buses claim the console, the first in the directory
    // names it.
    for (auto& entry : directory->entries)
    {
        const auto owner = loadWord (entry.ownerToken);

        if (isOwnerToken (owner) && entry.isBus != 0 && entry.consoleId == wantedConsoleId
            && lock.liveness().isAlive (tokenProcessId (owner)))
            return decodePeerText (entry.name);
    }

    return juce::String();
}

juce::String formatConsoleLabel (const juce::String& consoleName, std::uint64_t consoleId)
{
    const auto idForm = formatConsoleId (consoleId);
    return consoleName.isNotEmpty() ? consoleName + " / " + idForm : idForm;
}

juce::String Connection::getConsoleLabel (std::uint64_t wantedConsoleId)
{
    return formatConsoleLabel (getConsoleName (wantedConsoleId), wantedConsoleId);
}
} // namespace velmor::console
