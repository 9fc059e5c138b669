#pragma once

#include "velmor/bus/editor/connect_panel.h"
#include "velmor/bus/editor/console_matrix_label.h"
#include "velmor/console/connection.h"
#include "velmor/kit/widgets/service_button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmor::bus
{
/** The console bar of the mix-bus editor: CONNECT opens the connect panel,
    A/B switches the whole console between ORIGINAL and PROCESSED, a state
    label names the side, and a two-line dot-matrix display reports the
    console's condition (how many channel strips are connected, processing or
    still pending after an A/B switch). Everything shown is read afresh from
    the console on each refreshState; the strip keeps no console state.

    The strip owns the connect panel it opens and the call-out box around it:
    the box closes the panel through its own dismissal (CLOSE, a successful
    APPLY, a click outside), and closeConnectPanel or the strip's destructor
    delete both at once, so no panel outlives the editor or its processor's
    console::Connection. Message thread only. */
class CompareStrip : public juce::Component
{
public:
    CompareStrip (console::Connection& connection, const juce::Image& serviceKeyFace, std::function<void()> onConnectRequested,
                  std::function<void()> onModelLinkChanged);
    ~CompareStrip() override;

    static constexpr int designWidth = 947;
    static constexpr int designHeight = 44;

    /** Reads the console's compare status and activity and updates keys,
        state label, matrix lines and tooltips. */
    void refreshState();

    /** CONNECT: opens a fresh connect panel (closing one still open). */
    void showConnectPanel();

    /** A/B: switches the console to the other side. */
    void toggleCompare();

    /** Closes the open connect panel and its box at once; nothing when none is open. */
    void closeConnectPanel();

    ConnectPanel* getConnectPanel() const noexcept { return panel.get(); }
    juce::CallOutBox* getConnectPanelBox() const noexcept { return panelBox.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // What the strip shows (for the editor's tests and screenshots).
    PreBusServiceButton& getConnectKey() noexcept { return connectKey; }
    PreBusServiceButton& getCompareKey() noexcept { return compareKey; }
    juce::Label& getStateLabel() noexcept { return stateLabel; }
    ConsoleMatrixLabel& getLeftMatrix() noexcept { return leftMatrix; }
    ConsoleMatrixLabel& getRightMatrix() noexcept { return rightMatrix; }

private:
    console::Connection& connection;
    juce::Image face;
    std::function<void()> onConnectRequested;
    std::function<void()> onModelLinkChanged;

    // The box shows the panel; it is declared after it so that it goes first.
    std::unique_ptr<ConnectPanel> panel;
    std::unique_ptr<juce::CallOutBox> panelBox;
    int panelGeneration = 0; // tells the box a dismissal belongs to from a newer one

    PreBusServiceButton connectKey, compareKey;
    juce::Label stateLabel;
    ConsoleMatrixLabel leftMatrix, rightMatrix;

    void attachHelpOverlay (ConnectPanel& newPanel);
    void releaseClosedPanel (int generation);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompareStrip)
};

/** The two matrix lines and the state of the console bar for one reading of
    the console. */
struct CompareStripTexts
{
    bool available = false; // CONNECT and A/B can be used
    juce::String state;     // "ORIGINAL", "PROCESSED" or "UNAVAILABLE"
    juce::String left, right;
};

/** What the bar shows for a mix bus in console `consoleId` (0 none) whose
    console is (not) available, that does (not) hold a tone entry, with the
    console's compare status and channel-strip activity. */
CompareStripTexts makeCompareStripTexts (std::uint64_t consoleId, bool consoleAvailable, bool hasToneEntry,
                                         const console::CompareStatus& status, const console::PreActivity& activity);
} // namespace velmor::bus
