/*
 * Fixed tables of the help-bearing controls of the channel-strip and mix-bus editors, the options
 * page and the introduction tour, served as spans over static storage. The channel-strip list is
 * assembled at compile time from its knobs, one circuit key per caption in circuitCaptions, and
 * its other controls. The options page keeps its shared rows first, so the channel strip gets a
 * prefix of the mix bus's list.
 */
#include "editor_controls.h"

#include "velmor/common/circuits.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace velmor
{
namespace
{
constexpr auto slider = ControlKind::slider;
constexpr auto button = ControlKind::button;
constexpr auto comboBox = ControlKind::comboBox;

// Entries give name, title, caption and kind, in the field order of EditorControl.
constexpr EditorControl channelStripKnobs[] = {
    { "INPUT", "INPUT", "", slider },
    { "OUTPUT", "OUTPUT", "", slider },
    { "HEADROOM", "HEADROOM", "", slider },
    { "TEXTURE", "TEXTURE", "", slider },
    { "MIX", "MIX", "", slider },
};

// Several rows share a name, such as the three SLOPE keys, and differ only by caption.
constexpr EditorControl channelStripOthers[] = {
    { "LOW CUT FREQUENCY", "Low Cut Frequency", "", slider },
    { "LOW CUT", "Low Cut Enabled", "OFF", button },
    { "SLOPE", "", "6", button },
    { "SLOPE", "", "12", button },
    { "SLOPE", "", "BES", button },
    { "HEADER ALIVE", "", "ALIVE", button },
    { "HEADER DOD UDUV", "", "DOD UDUV", button },
    { "GAIN MATCH", "", "GAIN MATCH", button },
    { "HEADER PRESET", "", "", comboBox },
    { "HEADER HELP", "", "HELP", button },
    { "HEADER OPTIONS", "", "OPTIONS", button },
    { "", "Open ROVAZODIZID.COM", "ROVAZODIZID.COM", button },
};

// The knobs, one circuit key per row of the circuit table in the order of the
// "model" choice, then the rest.
constexpr auto channelStripControls = []
{
    // Sized from its three parts so that the copies below fill every slot. Example: 5 knobs, N
    // captions and 12 other controls make 17 + N entries.
    std::array<EditorControl, std::size (channelStripKnobs) + circuitCaptions.size() + std::size (channelStripOthers)> all {};
    auto next = std::copy (std::begin (channelStripKnobs), std::end (channelStripKnobs), all.begin());
    for (const char* caption : circuitCaptions)
        *next++ = { "CIRCUIT", "", caption, button };
    std::copy (std::begin (channelStripOthers), std::end (channelStripOthers), next);
    return all;
}();

const EditorControl mixBusControls[] = {
    { "BUS DRIVE", "BUS DRIVE", "", slider },
    { "CONSOLE LOAD", "CONSOLE LOAD", "", slider },
    { "IRON", "IRON", "", slider },
    { "GLUE", "GLUE", "", slider },
    { "OUTPUT", "OUTPUT", "", slider },
    { "CHARACTER", "OPEN character", "OPEN", button },
    { "CHARACTER", "IRON character", "IRON", button },
    { "CHARACTER", "PUNCH character", "PUNCH", button },
    { "SWEET", "", "SWEET", button },
    { "HEADER PRESET", "", "PRESET", button },
    { "HEADER ALIVE", "", "ALIVE", button },
    { "HEADER DOD UDUV", "", "DOD UDUV", button },
    { "HEADER OPTIONS", "", "OPTIONS", button },
    { "HEADER HELP", "", "HELP", button },
    { "METER VIEW", "", "METER VIEW", button },
    { "SCOREBOARD RESET", "Reset metering", "", button },
    { "LEVEL MATCH", "", "LEVEL MATCH", button },
    { "ROVAZODIZID.COM", "", "ROVAZODIZID.COM", button },
    // Compare strip.
    { "Connect PREs", "", "CONNECT", button },
    { "Console A/B", "Console A/B: PROCESSED", "A/B", button },
    // Connect panel (rows are named after the channel strip's track).
    { "Console MODEL LINK", "", "MODEL LINK", button },
    { "Close connections", "", "CLOSE", button },
    { "Apply PRE connections", "", "APPLY", button },
    { "Refresh available PREs", "", "REFRESH", button },
    { "PRE membership", "", "Vocals", button },
    { "Vocals model protection", "", "PROTECT", button },
};

// Both forms, in the order the page builds them; the mix bus's extras last.
const EditorControl optionsPageControls[] = {
    { "Colour set", "Colour set", "", comboBox },
    { "Help language", "Help language", "", comboBox },
    { "INTRO", "Short introduction", "INTRO", button },
    { "ROVAZODIZID.COM", "Open the ROVAZODIZID web site", "ROVAZODIZID.COM", button },
    { "Instagram: @rovazodizid", "Instagram: ROVAZODIZID", "Instagram: @rovazodizid", button },
    { "S", "Window size S: 1056 x 510", "S", button },
    { "X", "Window size X: 1408 x 680", "X", button },
    { "XL", "Window size XL: 1760 x 850", "XL", button },
    { "CLOSE", "CLOSE", "CLOSE", button },
    { "ECO", "Realtime ECO", "ECO", button },
    { "NORMAL", "Realtime NORMAL", "NORMAL", button },
    { "HIGH", "Realtime HIGH", "HIGH", button },
    { "ECO", "Bounce ECO", "ECO", button },
    { "NORMAL", "Bounce NORMAL", "NORMAL", button },
    { "HIGH", "Bounce HIGH", "HIGH", button },
    { "Console group", "Console group", "", comboBox },
    // Mix bus only.
    { "RESET", "Reset peak and loudness meters", "RESET", button },
    { "OFF", "Breathe OFF", "OFF", button },
    { "SOFT", "Breathe SOFT", "SOFT", button },
    { "DEEP", "Breathe DEEP", "DEEP", button },
    { "PRE DRIVE", "PRE DRIVE", "", slider },
    { "PRE ALIVE", "PRE ALIVE", "", slider },
    { "BUS ALIVE", "BUS ALIVE", "", slider },
    { "SWEET AMOUNT", "SWEET AMOUNT", "", slider },
};
// The number of rows, from Colour set to Console group, that both editors show; a shared row added
// above the mix-bus extras must raise it.
constexpr size_t optionsPageSharedCount = 16;

// Each tour has four names, one per step, and each is also the name of a control in the same
// editor's list; CIRCUIT is shared by every circuit key.
const char* const channelStripTour[] = { "INPUT", "CIRCUIT", "HEADER DOD UDUV", "GAIN MATCH" };
const char* const mixBusTour[] = { "BUS DRIVE", "Connect PREs", "GLUE", "Console A/B" };
} // namespace

std::span<const EditorControl> getEditorControls (bool isPre) noexcept
{
    // The static array converts to a span that stays valid for the whole program.
    if (isPre)
        return channelStripControls;
    return mixBusControls;
}

std::span<const EditorControl> getOptionsPageControls (bool isPre) noexcept
{
    std::span<const EditorControl> all (optionsPageControls);
    // Example: the channel strip gets the first 16 rows and the mix bus all 24.
    return isPre ? all.first (optionsPageSharedCount) : all;
}

std::span<const char* const> getTourTargets (bool isPre) noexcept
{
    if (isPre)
        return channelStripTour;
    return mixBusTour;
}
} // namespace velmor
