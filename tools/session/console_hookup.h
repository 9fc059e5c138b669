#pragma once

// The session's console: the channel strips join the mix bus's console the
// way the bus's connect panel makes them, and the renderer watches the
// console from outside.
//
// A host cannot reach into a plug-in, so the renderer plays the connect
// panel's part with the console link's own code: it lists the channel
// strips of the console directory, sends connect requests to the session's
// strips for the bus's console, and each strip carries its request out on
// its own timer, as it does for the panel. The console is found the way a
// host sees it: in the bus's saved state. Reading the console afterwards
// opens the shared blocks without claiming any entry, so the renderer is
// counted in no console.

#include "velmor/console/console_watch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace velmor::session
{
class ConsoleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The console a VELMOR BUS instance started, from its state chunk. Throws
// ConsoleError when the state names none.
std::uint64_t consoleOfBus (juce::AudioPluginInstance& bus);

// Asks the free channel strips listed under `stripNames` (the host's track
// names, one strip per name) to join `consoleId`, as the connect panel's
// APPLY does, and waits until each has joined or `timeout` has passed,
// letting the host's messages through meanwhile. Returns how many are in the
// console. Throws ConsoleError when the console does not have exactly one
// live mix bus (the panel refuses then too).
int connectStrips (std::uint64_t consoleId, const juce::StringArray& stripNames, std::chrono::milliseconds timeout);

// What the console says, read from outside it.
using ConsoleView = console::ConsoleWatch;
using console::watchConsole;
} // namespace velmor::session
