#pragma once

#include "velmor/console/compare_types.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace velmor::pre
{
/** The channel strip's console status line: consoleId 0 when it is in no
    console; available is whether its membership of that console is usable;
    consoleName gives a console's name (asked only when the line shows it). */
juce::String chooseConsoleStatusText (std::uint64_t consoleId, bool available, const console::CompareStatus& status,
                                      const std::function<juce::String (std::uint64_t)>& consoleName);

/** Longest console name the status line shows, in characters. */
constexpr int maxStatusConsoleNameLength = 20;
} // namespace velmor::pre
