#pragma once

#include "velmor/console/connection.h"
#include "velmor/kit/services/flying_help.h"
#include "velmor/kit/widgets/service_button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmor::bus
{
/** The mix bus's "Connect PREs" panel: every live channel strip of the logon
    session with its connection state, its current circuit and a model
    protection switch, plus the console's MODEL LINK switch. The user ticks
    and unticks; nothing reaches a channel strip before APPLY, which turns the
    selection into connect, disconnect, MODEL LINK and protection requests in
    shared memory that the channel strips carry out themselves. A 200 ms timer
    keeps the MODEL column current while the panel is open.

    The panel lives in a juce::CallOutBox that the compare strip owns; it only
    ever asks its box to close. Once the strip that opened it is gone
    (isOwnerAlive returns false) REFRESH, APPLY and the timer do nothing.
    Message thread only. */
class ConnectPanel : public juce::Component, public juce::Timer
{
public:
    ConnectPanel (console::Connection& connection, const juce::Image& serviceKeyFace, std::function<void()> onConnectRequested,
                  std::function<bool()> isOwnerAlive, std::function<void()> onModelLinkChanged);
    ~ConnectPanel() override;

    static constexpr int panelWidth = 780;
    static constexpr int panelHeight = 470;
    static constexpr int rowHeight = 32;
    static constexpr int timerIntervalMs = 200;

    /** Lists the channel strips again and rebuilds every row, dropping the
        selection; with showStatus the status line says what to do next. */
    void rebuildRows (bool showStatus);

    /** APPLY: sends what the rows ask for and reports how many changes went out. */
    void applyChanges();

    /** CLOSE: asks the enclosing call-out box to close (the selection is dropped). */
    void closePanel();

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Hover help for the panel's controls, given by the strip that opens it. */
    void setHelp (std::unique_ptr<FlyingHelp> overlay);
    FlyingHelp* getHelp() const noexcept { return helpOverlay.get(); }

    /** The circuit caption of a model number, an em dash when unknown. */
    static juce::String getModelShortName (int model);

    //==============================================================================
    // What the panel shows (for its owner's tests and screenshots).
    int getNumRows() const noexcept { return (int) entries.size(); }
    const std::vector<console::ConsolePreEntry>& getEntries() const noexcept { return entries; }
    juce::ToggleButton& getMembershipToggle (int row) { return *membershipToggles[(size_t) row]; }
    juce::ToggleButton& getProtectToggle (int row) { return *protectToggles[(size_t) row]; }
    juce::Label& getModelLabel (int row) { return *modelLabels[(size_t) row]; }
    juce::ToggleButton& getModelLinkToggle() noexcept { return modelLinkToggle; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    PreBusServiceButton& getApplyKey() noexcept { return applyKey; }
    PreBusServiceButton& getRefreshKey() noexcept { return refreshKey; }
    PreBusServiceButton& getCloseKey() noexcept { return closeKey; }

private:
    std::unique_ptr<FlyingHelp> helpOverlay;
    console::Connection& connection;
    std::function<void()> onConnectRequested;
    std::function<bool()> isOwnerAlive;
    std::function<void()> onModelLinkChanged;

    juce::ToggleButton modelLinkToggle;
    juce::Label connectionHeader, modelHeader, protectHeader;
    std::vector<std::unique_ptr<juce::ToggleButton>> protectToggles;
    std::vector<std::unique_ptr<juce::Label>> modelLabels;
    juce::Label titleLabel, infoLabel, statusLabel;
    juce::Component rows;
    juce::Viewport viewport;
    PreBusServiceButton applyKey, refreshKey, closeKey;
    std::vector<console::ConsolePreEntry> entries;
    std::vector<std::unique_ptr<juce::ToggleButton>> membershipToggles;
    std::uint64_t consoleId = 0;

    bool ownerAlive() const { return isOwnerAlive == nullptr || isOwnerAlive(); }
    bool isInThisConsole (const console::ConsolePreEntry& entry) const noexcept { return entry.consoleId != 0 && entry.consoleId == consoleId; }
    void addRow (const console::ConsolePreEntry& entry, bool nameIsShared);
    void setStatus (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectPanel)
};

/** Everything a row says about a channel strip, as text. */
struct ConnectRowTexts
{
    juce::String membership;        // caption of the membership toggle
    juce::String membershipTooltip; // what ticking or unticking does
    juce::String protectTooltip;
};

/** The texts of a row for `entry`, listed by the mix bus of console
    `consoleId`; `nameIsShared` when another listed strip has the same name
    (the row then carries its token tag); `consoleLabel` names the entry's
    console when it belongs to another one. */
ConnectRowTexts makeConnectRowTexts (const console::ConsolePreEntry& entry, std::uint64_t consoleId, bool nameIsShared,
                                     const std::function<juce::String (std::uint64_t)>& consoleLabel);

/** The last four upper-case hexadecimal digits of an owner token. */
juce::String formatTokenTag (std::uint64_t token);
} // namespace velmor::bus
