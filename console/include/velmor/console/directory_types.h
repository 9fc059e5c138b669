#pragma once

#include "velmor/common/circuits.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Results of the console directory's queries, as processors and editors see
// them.
namespace velmor::console
{
// One channel strip of the directory, as a mix bus lists it.
struct ConsolePreEntry
{
    std::uint64_t token = 0;     // the channel strip's owner token
    std::uint64_t consoleId = 0; // its console, 0 none
    juce::String name;
    bool disconnectReady = false; // a disconnect request can reach it
    int model = -1;               // its preamp model (a place of the "model" choice), -1 unknown
    bool modelProtected = false;  // holds its model; a pending hold or release shows as its outcome
    bool hasModelLink = false;    // model-link requests can reach it
};

// What a channel strip's pending model-link requests ask of it.
struct ModelLinkUpdate
{
    int model = -1;                 // model to apply, -1 none
    bool protectionChanged = false; // the hold state changed
};

// Preamp models are numbered like the channel strip's "model" choice, one per
// circuit; a model number from another process is used only inside that range.
constexpr int modelCount = numCircuits;

constexpr bool isModelNumber (int model) noexcept
{
    return model >= 0 && model < modelCount;
}

// A pending hold command is 0 (release) or 1 (hold); -1 means none, and any
// other value found in another process's entry counts as none.
constexpr bool isProtectCommand (int command) noexcept
{
    return command == 0 || command == 1;
}
} // namespace velmor::console
