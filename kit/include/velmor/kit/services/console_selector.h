#pragma once

#include "velmor/console/connection.h"
#include "velmor/kit/services/console_name_memory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmor
{
/** The "Console group" combo box: no console, a new console of its own (mix
    bus only), or one of the consoles live mix buses announce. It reads the
    console list from the instance's console::Connection but changes nothing: a choice
    goes to the editor through onSelect, which joins the console. Every
    console keeps its item id for the life of the chooser. */
class ConsoleSelector : public juce::ComboBox
{
public:
    static constexpr int notConnectedItem = 1;
    static constexpr int newConsoleItem = 2;
    static constexpr int firstConsoleItem = 10;

    ConsoleSelector (console::Connection& connection, bool allowNew, std::function<void (std::uint64_t)> onSelect);
    ~ConsoleSelector() override;

    /** Rebuilds the items when the console list changed, unless the user has
        a choice under way. A console whose name cannot be read now (the
        directory lock is busy) keeps the name last read, so its item stays
        as it is. */
    void refresh();

    /** Reacts to the user's choice (the combo box's change callback). */
    void handleSelection();

    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
    };

private:
    Look look;
    console::Connection& connection;
    ConsoleNameMemory names { connection };
    const bool allowNew;
    std::function<void (std::uint64_t)> onSelect;
    std::vector<std::uint64_t> knownConsoles;
    juce::String signature;
    int lastSelectedId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleSelector)
};
} // namespace velmor
