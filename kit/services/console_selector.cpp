/*
 * A combo box listing the consoles the connection reports, plus the current console if the list
 * lacks it, sorted by id, after a "not connected" entry and an optional "new separate console"
 * entry. refresh rebuilds the items only when a signature of current id, ids, labels and duplicate
 * flags changes. It does nothing while the box shows a pick that handleSelection has not yet
 * recorded. Each console id keeps a fixed item id through knownConsoles, so handleSelection can
 * map the chosen item back to an id and pass it to onSelect.
 */
#include "velmor/kit/services/console_selector.h"

#include "combo_field.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"

#include <algorithm>

namespace velmor
{
namespace
{
// Returns a random 64-bit id, with 0 replaced by 1 because 0 is what handleSelection reports for
// not connected.
std::uint64_t drawNewConsoleId()
{
    // One generator per thread, seeded once on first use.
    thread_local juce::Random random = [] {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();

    const auto id = (std::uint64_t) random.nextInt64();
    return id == 0 ? 1 : id;
}
} // namespace

ConsoleSelector::ConsoleSelector (console::Connection& c, bool offerNew, std::function<void (std::uint64_t)> selected)
    : connection (c), allowNew (offerNew), onSelect (std::move (selected))
{
    setLookAndFeel (&look);
    setName ("Console group");
    setTitle ("Console group");
    setTooltip ("Choose a console, or connect several PREs together from CONNECT in BUS. Audio routing stays in your DAW.");
    setColour (juce::ComboBox::textColourId, juce::Colour (PreBusColours::gold));
    setWantsKeyboardFocus (false);
    onChange = [this] { handleSelection(); };
    refresh();
}

ConsoleSelector::~ConsoleSelector()
{
    setLookAndFeel (nullptr);
    onChange = nullptr;
    onSelect = nullptr;
}

void ConsoleSelector::refresh()
{
    // A pick the user made that handleSelection has not yet recorded is not overwritten by a
    // rebuild.
    if (getSelectedId() != lastSelectedId)
        return;

    auto list = connection.listConsoles();
    const auto current = connection.getConsoleId();

    const auto isCurrent = [current] (const console::ConsoleListItem& item) { return item.consoleId == current; };
    if (current != 0 && std::none_of (list.begin(), list.end(), isCurrent))
        list.push_back ({ current, false });

    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.consoleId < b.consoleId; });

    std::vector<juce::String> labels;
    // The signature starts with the current id, so switching consoles forces a rebuild even when
    // the list is unchanged.
    juce::String newSignature = juce::String::toHexString ((juce::int64) current);
    for (const auto& item : list)
    {
        labels.push_back (names.label (item.consoleId));
        newSignature << "|" << juce::String::toHexString ((juce::int64) item.consoleId) << ":" << labels.back() << ":"
                     << (item.duplicate ? "1" : "0");
    }

    if (newSignature == signature)
        return;
    signature = newSignature;

    clear (juce::dontSendNotification);
    addItem ("Not connected - select console", notConnectedItem);
    if (allowNew)
        addItem ("New separate console", newConsoleItem);

    int selectId = notConnectedItem;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto id = list[i].consoleId;
        // knownConsoles only grows, so an id keeps its item id: ids first seen as 7 then 3 get
        // firstConsoleItem and firstConsoleItem + 1, however the sorted list orders them.
        auto known = std::find (knownConsoles.begin(), knownConsoles.end(), id);
        if (known == knownConsoles.end())
            known = knownConsoles.insert (knownConsoles.end(), id);

        const int itemId = firstConsoleItem + (int) std::distance (knownConsoles.begin(), known);
        addItem (labels[i] + (list[i].duplicate ? " !" : ""), itemId);
        if (id == current)
            selectId = itemId;
    }

    setSelectedId (selectId, juce::dontSendNotification);
    lastSelectedId = selectId;
}

void ConsoleSelector::handleSelection()
{
    const int id = getSelectedId();

    if (id == notConnectedItem)
    {
        if (onSelect)
            onSelect (0);
    }
    else if (id == newConsoleItem && allowNew)
    {
        if (onSelect)
            onSelect (drawNewConsoleId());
    }
    else if (id >= firstConsoleItem && (size_t) (id - firstConsoleItem) < knownConsoles.size())
    {
        if (onSelect)
            onSelect (knownConsoles[(size_t) (id - firstConsoleItem)]);
    }

    // Records the new pick and clears the signature, so the refresh that follows passes both
    // checks and rebuilds around the connection's new current console.
    lastSelectedId = getSelectedId();
    signature.clear();
    refresh();
}

void ConsoleSelector::Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    drawComboField (g, w, h, juce::Colour (PreBusColours::gold), { w - 19.0f, h / 2.0f - 3.0f }, { w - 9.0f, h / 2.0f - 3.0f },
                    { w - 14.0f, h / 2.0f + 3.0f });
}

juce::Font ConsoleSelector::Look::getComboBoxFont (juce::ComboBox& box)
{
    return makeKitFont (0, (float) box.getHeight() * 14.0f / 36.0f, juce::Font::plain);
}
} // namespace velmor
