/*
 * Builds the mix bus's connect panel: a list of channel strips from connection.listConsolePres,
 * each with a membership toggle, a model caption and a protect toggle, over the console's MODEL
 * LINK switch. rebuildRows takes a snapshot of the console id and the entries, then recreates
 * three parallel vectors of row controls indexed like that snapshot. applyChanges compares those
 * controls against the snapshot to build connect and disconnect token sets, a MODEL LINK change
 * and protection requests, then rebuilds the rows and closes the enclosing call-out box when
 * anything went out. The timer only refreshes the model captions, matching strips by token.
 * REFRESH, APPLY and the timer first check that the owner is still alive.
 */
#include "velmor/bus/editor/connect_panel.h"

#include "velmor/kit/design/kit_fonts.h"

#include "velmor/common/circuits.h"

#include <map>

namespace velmor::bus
{
namespace
{
constexpr std::uint32_t panelFill = 0xff07131d;
constexpr std::uint32_t panelOutline = 0xffb87746;
constexpr std::uint32_t panelText = 0xffeee4ce;
constexpr std::uint32_t tickTurquoise = 0xff4aded8;
constexpr std::uint32_t headerGold = 0xffeeb770;

// Status lines set by rebuildRows and applyChanges; they replace each other in the single status
// label.
const char* const statusNoPres = "No PREs found. Insert PRE, then REFRESH.";
const char* const statusApplyHint = "Changes take effect with APPLY. CLOSE cancels this selection.";
const char* const statusConsoleChanged = "BUS console changed. Review the refreshed selection, then APPLY.";
const char* const statusBusConflict = "Resolve the duplicate or missing BUS first.";
const char* const statusNothingSent = "No changes sent. Review the selection, or REFRESH and try again.";
// Appended after the change count, so three changes read "3 changes sent. REFRESH to check the
// PREs."
const char* const statusSentSuffix = " changes sent. REFRESH to check the PREs.";

void styleLabel (juce::Label& label, float height, std::uint32_t colour)
{
    label.setFont (makeKitFont (0, height, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
}

void styleToggle (juce::ToggleButton& toggle, std::uint32_t tick)
{
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (panelText));
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (tick));
}

void dismissEnclosingBox (juce::Component& component)
{
    // Walks up the parent chain, so a panel shown outside a call-out box is left open and nothing
    // happens.
    if (auto* box = component.findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
} // namespace

juce::String formatTokenTag (std::uint64_t token)
{
    // Keeps the last four hex digits, e.g. token 0x1234abcd gives "ABCD"; a token with fewer
    // digits, such as 0x2a, gives all of them ("2A").
    return juce::String::toHexString ((juce::int64) token).toUpperCase().getLastCharacters (4);
}

ConnectRowTexts makeConnectRowTexts (const console::ConsolePreEntry& entry, std::uint64_t consoleId, bool nameIsShared,
                                     const std::function<juce::String (std::uint64_t)>& consoleLabel)
{
    // Console id 0 marks a strip that belongs to no console.
    const bool free = entry.consoleId == 0;
    // Requiring a non-zero id means a panel whose own console id is 0 never treats free strips as
    // connected.
    const bool here = ! free && entry.consoleId == consoleId;
    const auto tag = formatTokenTag (entry.token);

    ConnectRowTexts texts;
    // The tag is added only when another listed strip has the same name, so two strips named
    // "Kick" become "Kick [ABCD]" and "Kick [1234]".
    texts.membership = entry.name + (nameIsShared ? " [" + tag + "]" : juce::String());

    if (here)
        texts.membership << (entry.disconnectReady ? "  (connected)" : "  (connected; use PRE Options)");
    else if (! free)
        texts.membership << "  (another console)";

    texts.membershipTooltip = entry.name + " / PRE " + tag;
    // The last branch covers both strips in other consoles and strips in this console that are not
    // disconnect-ready; the latter get this console's label. With no consoleLabel function the
    // label part stays empty.
    if (free)
        texts.membershipTooltip << " / Tick and APPLY to connect.";
    else if (here && entry.disconnectReady)
        texts.membershipTooltip << " / Untick and APPLY to disconnect.";
    else
        texts.membershipTooltip << " / " << (consoleLabel != nullptr ? consoleLabel (entry.consoleId) : juce::String())
                                << ". To change this assignment, choose a console in that PRE's Options.";

    texts.protectTooltip = entry.hasModelLink
                             ? "Protect this PRE from MODEL LINK. Its model keys change only this PRE. DOD UDUV and console A/B "
                               "still include it. Untick to follow future model choices; APPLY saves the change."
                             : "Update this PRE to show its model and enable model protection.";
    return texts;
}

// isModelNumber guards the index into circuitCaptions; anything else, including the -1 that
// timerCallback uses for a vanished strip, gives the dash.
juce::String ConnectPanel::getModelShortName (int model)
{
    // A console model number is a place of the strip's "model" choice.
    return console::isModelNumber (model) ? juce::String (circuitCaptions[(size_t) model]) : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
}

//==============================================================================
ConnectPanel::ConnectPanel (console::Connection& c, const juce::Image& serviceKeyFace, std::function<void()> connectRequested,
                            std::function<bool()> ownerIsAlive, std::function<void()> modelLinkChanged)
    : connection (c), onConnectRequested (std::move (connectRequested)), isOwnerAlive (std::move (ownerIsAlive)),
      onModelLinkChanged (std::move (modelLinkChanged))
{
    setName ("Connect PREs");

    titleLabel.setText ("Connect PREs", juce::dontSendNotification);
    styleLabel (titleLabel, 22.0f, panelText);
    infoLabel.setText ("Tick to connect, untick to disconnect, then APPLY. Other consoles stay unchanged.\n"
                       "DOD UDUV shares load. MODEL LINK optionally shares model choices. Audio routing stays in your DAW.",
                       juce::dontSendNotification);
    styleLabel (infoLabel, 15.0f, panelText);
    styleLabel (statusLabel, 15.0f, panelText);

    modelLinkToggle.setName ("Console MODEL LINK");
    modelLinkToggle.setButtonText ("MODEL LINK");
    modelLinkToggle.setTooltip ("OFF: each PRE keeps its own model. ON: the next model-key click changes unprotected PREs in "
                                "this console. Switching ON changes no sound. A/B includes protected PREs too.");
    styleToggle (modelLinkToggle, tickTurquoise);

    const std::pair<juce::Label*, const char*> headers[] = {
        { &connectionHeader, "PRE / CONNECTION" }, { &modelHeader, "MODEL" }, { &protectHeader, "PROTECT MODEL" }
    };
    for (auto [header, text] : headers)
    {
        header->setText (text, juce::dontSendNotification);
        styleLabel (*header, 13.0f, headerGold);
    }

    const std::tuple<PreBusServiceButton*, const char*, const char*> keys[] = {
        { &closeKey, "CLOSE", "Close connections" },
        { &applyKey, "APPLY", "Apply PRE connections" },
        { &refreshKey, "REFRESH", "Refresh available PREs" },
    };
    for (auto [key, text, name] : keys)
    {
        key->face = serviceKeyFace;
        key->setButtonText (text);
        key->setName (name);
    }
    closeKey.onClick = [this] { closePanel(); };
    applyKey.onClick = [this] { applyChanges(); };
    // REFRESH rebuilds from scratch, so any unapplied ticks are lost.
    refreshKey.onClick = [this] { rebuildRows (true); };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &infoLabel, &statusLabel, &modelLinkToggle,
                                                                 &connectionHeader, &modelHeader, &protectHeader, &viewport,
                                                                 &closeKey, &applyKey, &refreshKey })
        addAndMakeVisible (child);
    // Passing false leaves rows owned by the panel as a member, not by the viewport.
    viewport.setViewedComponent (&rows, false);

    setSize (panelWidth, panelHeight);
    // The rows are built before the timer starts, so the first tick already has labels to update.
    rebuildRows (true);
    startTimer (timerIntervalMs);
}

ConnectPanel::~ConnectPanel()
{
    // Stopping the timer first keeps timerCallback from running while members are torn down.
    stopTimer();
    viewport.setViewedComponent (nullptr, false);
}

void ConnectPanel::setHelp (std::unique_ptr<FlyingHelp> overlay)
{
    // The old overlay is removed from the child list before the unique_ptr assignment deletes it.
    if (helpOverlay != nullptr)
        removeChildComponent (helpOverlay.get());

    helpOverlay = std::move (overlay);

    // addChildComponent adds the overlay without making it visible.
    if (helpOverlay != nullptr)
        addChildComponent (*helpOverlay);
}

void ConnectPanel::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void ConnectPanel::rebuildRows (bool showStatus)
{
    // Once the owner is gone, returns before touching connection at all.
    if (! ownerAlive())
        return;

    // This snapshot is what applyChanges checks to detect a console change since the rows were
    // built.
    consoleId = connection.getConsoleId();
    entries = connection.listConsolePres();

    // Clearing the vectors deletes the old row controls, which also takes them out of rows.
    membershipToggles.clear();
    protectToggles.clear();
    modelLabels.clear();

    modelLinkToggle.setToggleState (connection.isModelLinkEnabled(), juce::dontSendNotification);
    // MODEL LINK can be changed only inside a console that has exactly one bus.
    modelLinkToggle.setEnabled (consoleId != 0 && connection.getCompareStatus().busCount == 1);

    // Counts every name first, so both strips of a duplicated name get a tag, e.g. "Kick" counted
    // 2 tags both rows.
    std::map<juce::String, int> nameCounts;
    for (const auto& entry : entries)
        ++nameCounts[entry.name];

    for (const auto& entry : entries)
        addRow (entry, nameCounts[entry.name] > 1);

    if (showStatus)
        setStatus (entries.empty() ? statusNoPres : statusApplyHint);

    // Lays out the new rows and resizes the scrolled rows component to fit them.
    resized();
}

void ConnectPanel::addRow (const console::ConsolePreEntry& entry, bool nameIsShared)
{
    const auto texts = makeConnectRowTexts (entry, consoleId, nameIsShared,
                                            [this] (std::uint64_t id) { return connection.getConsoleLabel (id); });
    const bool here = isInThisConsole (entry);

    auto membership = std::make_unique<juce::ToggleButton> (texts.membership);
    membership->setName ("PRE membership");
    membership->setToggleState (here, juce::dontSendNotification);
    // Only free strips (to connect) and this console's disconnect-ready strips can be toggled; the
    // rest are shown read-only.
    membership->setEnabled (entry.consoleId == 0 || (here && entry.disconnectReady));
    membership->setTooltip (texts.membershipTooltip);
    styleToggle (*membership, tickTurquoise);

    auto model = std::make_unique<juce::Label> (entry.name + " current model", getModelShortName (entry.model));
    styleLabel (*model, 16.0f, tickTurquoise);

    auto protect = std::make_unique<juce::ToggleButton> ("PROTECT");
    protect->setName (entry.name + " model protection");
    protect->setToggleState (entry.modelProtected, juce::dontSendNotification);
    // Protection is editable only for strips already in this console that report a model link.
    protect->setEnabled (here && entry.hasModelLink);
    protect->setTooltip (texts.protectTooltip);
    styleToggle (*protect, headerGold);

    for (auto* child : std::initializer_list<juce::Component*> { membership.get(), model.get(), protect.get() })
        rows.addAndMakeVisible (child);

    // Pushing all three together keeps index i of each vector on entries[i], which applyChanges,
    // timerCallback and resized rely on.
    membershipToggles.push_back (std::move (membership));
    modelLabels.push_back (std::move (model));
    protectToggles.push_back (std::move (protect));
}

void ConnectPanel::applyChanges()
{
    if (! ownerAlive())
        return;

    // The console id changed since the rows were built: the rows are rebuilt, the ticks are
    // dropped and nothing is sent.
    if (connection.getConsoleId() != consoleId)
    {
        rebuildRows (true);
        setStatus (statusConsoleChanged);
        return;
    }

    // A duplicate or missing bus blocks every request, including membership changes.
    if (connection.getCompareStatus().busCount != 1)
    {
        setStatus (statusBusConflict);
        return;
    }

    console::Connection::TokenSet toConnect, toDisconnect;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& toggle = *membershipToggles[i];
        // Disabled rows are skipped, so their toggle state can never produce a request.
        if (! toggle.isEnabled())
            continue;

        // A free strip that is ticked becomes a connect; a strip of this console that is unticked
        // becomes a disconnect; unchanged rows send nothing.
        if (entries[i].consoleId == 0 && toggle.getToggleState())
            toConnect.insert (entries[i].token);
        else if (entries[i].consoleId == consoleId && ! toggle.getToggleState())
            toDisconnect.insert (entries[i].token);
    }

    const int connects = connection.sendConnectRequests (consoleId, toConnect);
    const int disconnects = connection.sendDisconnectRequests (consoleId, toDisconnect);

    int modelLinkChanges = 0;
    const bool wantedLink = modelLinkToggle.getToggleState();
    // Short-circuits: MODEL LINK counts as a change only when the toggle differs, this instance is
    // a bus and setConsoleModelLink reports success.
    if (wantedLink != connection.isModelLinkEnabled() && connection.isBus() && connection.setConsoleModelLink (wantedLink))
    {
        if (onModelLinkChanged != nullptr)
            onModelLinkChanged();
        modelLinkChanges = 1;
    }

    int protectionChanges = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& protect = *protectToggles[i];
        // A strip unticked for disconnect has its protection skipped even when its protect toggle
        // changed.
        if (! protect.isEnabled() || ! membershipToggles[i]->getToggleState())
            continue;

        // Compared against the snapshot; a request counts only when requestPreModelProtection
        // returns true.
        if (protect.getToggleState() != entries[i].modelProtected
            && connection.requestPreModelProtection (entries[i].token, consoleId, protect.getToggleState()))
            ++protectionChanges;
    }

    if (connects > 0 && onConnectRequested != nullptr)
        onConnectRequested();

    // For example, 2 connects, 1 disconnect, no link change and 1 protection change give a total
    // of 4.
    const int total = connects + disconnects + modelLinkChanges + protectionChanges;
    setStatus (total < 1 ? juce::String (statusNothingSent) : juce::String (total) + statusSentSuffix);
    // Rebuilding without status keeps the message just set, and the rows show the console as it is
    // listed now.
    rebuildRows (false);

    // With nothing sent the panel stays open so the user can adjust and retry.
    if (total >= 1)
        dismissEnclosingBox (*this);
}

void ConnectPanel::closePanel()
{
    dismissEnclosingBox (*this);
}

void ConnectPanel::timerCallback()
{
    if (! ownerAlive())
    {
        stopTimer();
        return;
    }

    // Lists the strips afresh on each tick; the entries snapshot and the rows themselves stay
    // unchanged.
    const auto listed = connection.listConsolePres();
    // Bounded by both sizes, so rows and labels that have fallen out of step are never indexed
    // past their end.
    for (size_t i = 0; i < entries.size() && i < modelLabels.size(); ++i)
    {
        // Stays -1 when the token is no longer listed, which shows the dash; if a token appears
        // twice, the last match wins.
        int model = -1;
        for (const auto& entry : listed)
            if (entry.token == entries[i].token)
                model = entry.model;

        modelLabels[i]->setText (getModelShortName (model), juce::dontSendNotification);
    }
}

//==============================================================================
void ConnectPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelFill));
    g.setColour (juce::Colour (panelOutline));
    g.drawRect (getLocalBounds(), 1);
}

void ConnectPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    titleLabel.setBounds (18, 12, w - 162, 30);
    closeKey.setBounds (w - 126, 4, 108, 48);
    infoLabel.setBounds (18, 54, w - 36, 48);
    modelLinkToggle.setBounds (18, 104, 180, 30);
    viewport.setBounds (18, 168, w - 36, h - 264);

    const int cw = viewport.getWidth() - 18;
    // The rows component is at least as tall as the viewport; with the default 470 px panel the
    // viewport is 206 px high, so 10 rows of 32 px (320 px) scroll.
    rows.setSize (cw, juce::jmax (viewport.getHeight(), rowHeight * (int) membershipToggles.size()));

    // The headers sit in panel coordinates while the rows sit inside the viewport at x 18, hence
    // the 18 px offset: the model header at cw-212 lines up with labels at cw-230.
    connectionHeader.setBounds (18, 140, cw - 240, 24);
    modelHeader.setBounds (cw - 212, 140, 70, 24);
    protectHeader.setBounds (cw - 132, 140, 150, 24);

    for (size_t i = 0; i < membershipToggles.size(); ++i)
    {
        const int y = rowHeight * (int) i;
        membershipToggles[i]->setBounds (0, y, cw - 240, rowHeight);
        modelLabels[i]->setBounds (cw - 230, y, 70, rowHeight);
        protectToggles[i]->setBounds (cw - 150, y, 150, rowHeight);
    }

    refreshKey.setBounds (18, h - 88, 108, 48);
    applyKey.setBounds (w - 134, h - 88, 116, 48);
    statusLabel.setBounds (18, h - 36, w - 36, 28);
}
} // namespace velmor::bus
