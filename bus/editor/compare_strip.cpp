/*
 * Turns the console connection's state into the strip's texts, colours and enabled keys, and opens
 * the PRE connect panel in a callout box. refreshState rebuilds everything from the connection on
 * each call, while makeCompareStripTexts holds the decision rules apart from any component. The
 * panel and its box are owned here, and a generation counter ties each box's dismissal callback to
 * the box it came from. Painting and layout scale fixed design coordinates by width over
 * designWidth.
 */
#include "velmor/bus/editor/compare_strip.h"

#include "velmor/kit/design/kit_fonts.h"

namespace velmor::bus
{
namespace
{
constexpr std::uint32_t turquoise = 0xff4aded8;
constexpr std::uint32_t gold = 0xffeeb770;
constexpr std::uint32_t unavailableGrey = 0xffa3a7a8;

const char* const compareTooltip =
    "A/B switches this console's connected PREs and BUS together between ORIGINAL and PROCESSED. Click the same button "
    "again to return. ORIGINAL uses latency-aligned dry paths; settings and individual bypass stay unchanged. Other DAW "
    "effects remain active. Wait for PRE acknowledgements.";
const char* const matrixTooltip =
    "Console membership survives stopped playback. Processing shows recent callbacks; pending shows an unconfirmed A/B change.";
const char* const noToneTooltip =
    "All 32 BUS tone-control slots are in use, including disconnected BUS instances. Close an unused BUS, then reopen "
    "this BUS to enable PRE DRIVE and PRE ALIVE.";

// Set by the editor on itself for overlays of its descendants: hover help on, and its language.
const juce::Identifier helpActiveProperty { "velmorHelpActive" };
// Read as an int and a bool from the first ancestor carrying the active property.
const juce::Identifier helpLanguageProperty { "velmorHelpLanguage" };
} // namespace

CompareStripTexts makeCompareStripTexts (std::uint64_t consoleId, bool consoleAvailable, bool hasToneEntry,
                                         const console::CompareStatus& status, const console::PreActivity& activity)
{
    CompareStripTexts texts;
    // Every condition must hold, including exactly one BUS; a count of 0 fails this yet passes the
    // checks below, so the PRE texts can show beside UNAVAILABLE.
    texts.available = consoleId != 0 && consoleAvailable && hasToneEntry && status.busCount == 1;
    texts.state = ! texts.available ? "UNAVAILABLE" : (status.original ? "ORIGINAL" : "PROCESSED");

    // The left text names the first unmet condition in this order, so an unavailable, duplicated
    // console shows only Console unavailable.
    if (consoleId == 0)
        texts.left = "Choose a console in OPTIONS";
    else if (! consoleAvailable)
        texts.left = "Console unavailable";
    else if (! hasToneEntry)
        texts.left = "PRE DRIVE / ALIVE unavailable";
    else if (status.busCount >= 2)
        texts.left = "Duplicate BUS: new console in OPTIONS";
    else if (activity.connected == 0)
        texts.left = "Click CONNECT to add a PRE";
    else
    {
        texts.left = "PRE CONNECTED: " + juce::String (activity.connected);
        // Fresh PREs not yet settled: fresh 3, settled 1 shows 2 PENDING; fresh 3, settled 3 shows
        // 3 PROCESSING. The right text is set only in this branch.
        const int pending = activity.fresh - activity.settled;
        texts.right = pending <= 0 ? juce::String (activity.fresh) + " PROCESSING" : juce::String (pending) + " PENDING";
    }

    return texts;
}

//==============================================================================
CompareStrip::CompareStrip (console::Connection& c, const juce::Image& serviceKeyFace, std::function<void()> connectRequested,
                            std::function<void()> modelLinkChanged)
    : connection (c), face (serviceKeyFace), onConnectRequested (std::move (connectRequested)),
      onModelLinkChanged (std::move (modelLinkChanged))
{
    // The keys are members, so their handlers capturing this cannot outlive the strip.
    connectKey.face = face;
    connectKey.setButtonText ("CONNECT");
    connectKey.setName ("Connect PREs");
    connectKey.setTooltip ("Connect or disconnect PREs here: tick or untick, then APPLY.");
    connectKey.onClick = [this] { showConnectPanel(); };

    compareKey.face = face;
    compareKey.setButtonText ("A/B");
    compareKey.setName ("Console A/B");
    compareKey.onClick = [this] { toggleCompare(); };

    stateLabel.setName ("Console comparison state");
    stateLabel.setJustificationType (juce::Justification::centredLeft);
    stateLabel.setInterceptsMouseClicks (false, false);

    leftMatrix.setJustificationType (juce::Justification::centredLeft);
    rightMatrix.setJustificationType (juce::Justification::centredRight);
    for (auto* matrix : { &leftMatrix, &rightMatrix })
        matrix->setColour (juce::Label::textColourId, juce::Colour (turquoise));

    for (auto* child : std::initializer_list<juce::Component*> { &connectKey, &compareKey, &stateLabel, &leftMatrix, &rightMatrix })
        addAndMakeVisible (child);

    refreshState();
}

CompareStrip::~CompareStrip()
{
    // An open connect panel is dismissed and destroyed with the strip.
    closeConnectPanel();
}

//==============================================================================
void CompareStrip::refreshState()
{
    const auto status = connection.getCompareStatus();
    const auto activity = connection.getPreActivity();
    const bool hasTone = connection.hasToneEntry();
    const auto texts = makeCompareStripTexts (connection.getConsoleId(), connection.isConsoleAvailable(), hasTone, status, activity);

    // Both keys work only while the strip is available, and A/B shows down only while processed.
    connectKey.setEnabled (texts.available);
    compareKey.setEnabled (texts.available);
    compareKey.setToggleState (texts.available && ! status.original, juce::dontSendNotification);

    stateLabel.setText (texts.state, juce::dontSendNotification);
    // Grey when unavailable, otherwise gold for ORIGINAL and turquoise for PROCESSED.
    stateLabel.setColour (juce::Label::textColourId,
                          juce::Colour (! texts.available ? unavailableGrey : (status.original ? gold : turquoise)));

    compareKey.setTitle ("Console A/B: " + (texts.available ? texts.state : juce::String ("unavailable")));
    compareKey.setTooltip (compareTooltip);

    // Without a tone entry the matrix tooltip explains why PRE DRIVE and ALIVE are off.
    leftMatrix.setTooltip (hasTone ? matrixTooltip : noToneTooltip);
    rightMatrix.setText (texts.right, juce::dontSendNotification);
    leftMatrix.setText (texts.left, juce::dontSendNotification);
}

void CompareStrip::toggleCompare()
{
    // Refreshing first makes the enabled check and the flip use the connection's current state
    // rather than what the strip last showed; the second refresh shows the result.
    refreshState();

    if (compareKey.isEnabled())
        connection.setCompareState (! connection.getCompareStatus().original);

    refreshState();
}

//==============================================================================
void CompareStrip::showConnectPanel()
{
    // Any open panel is closed first, so at most one exists.
    closeConnectPanel();

    // Lets the panel and the modal callback test whether the strip still exists before using it.
    const SafePointer<CompareStrip> self (this);
    panel = std::make_unique<ConnectPanel> (
        connection, face, onConnectRequested, [self] { return self != nullptr; }, onModelLinkChanged);
    attachHelpOverlay (*panel);

    // A desktop window whose arrow points at CONNECT wherever the editor sits;
    // modal, so a click outside closes it.
    panelBox = std::make_unique<juce::CallOutBox> (*panel, connectKey.getScreenBounds(), nullptr);
    panelBox->setVisible (true);
    // The callback keeps its own copy of this number, so releaseClosedPanel can tell a stale
    // dismissal from the current one.
    const int generation = ++panelGeneration;
    // The final false stops the box deleting itself when dismissed, since panelBox owns it.
    panelBox->enterModalState (true, juce::ModalCallbackFunction::create ([self, generation] (int) {
                                   if (self != nullptr)
                                       self->releaseClosedPanel (generation);
                               }),
                               false);
}

void CompareStrip::attachHelpOverlay (ConnectPanel& newPanel)
{
    // The first ancestor carrying the help-active property supplies language and on/off state for
    // a new overlay; with no such ancestor the panel gets none.
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        const auto& properties = ancestor->getProperties();
        if (! properties.contains (helpActiveProperty))
            continue;

        auto overlay = std::make_unique<FlyingHelp> (newPanel, false);
        overlay->setLanguage ((int) properties[helpLanguageProperty], false);
        overlay->setActive ((bool) properties[helpActiveProperty], false);
        newPanel.setHelp (std::move (overlay));
        return;
    }
}

// A box from generation 1 dismissed after generation 2 opened leaves the newer panel alone.
void CompareStrip::releaseClosedPanel (int generation)
{
    // Only the box of this generation: a newer panel may already be open.
    if (generation == panelGeneration)
        closeConnectPanel();
}

void CompareStrip::closeConnectPanel()
{
    if (panelBox != nullptr)
    {
        // Moved out of the member first, so panelBox is already empty while the box is dismissed
        // and destroyed.
        auto box = std::move (panelBox);
        if (box->isCurrentlyModal (false))
            box->exitModalState (0);
        // The box goes before the panel it displays, so it never holds a destroyed content
        // component.
        box.reset();
    }

    panel.reset();
}

//==============================================================================
void CompareStrip::paint (juce::Graphics& g)
{
    // A strip half the design width gets s = 0.5, placing the well at x 201.5, 190 wide.
    const float s = (float) getWidth() / (float) designWidth;
    const juce::Rectangle<float> well (403.0f * s, 2.0f * s, 380.0f * s, 40.0f * s);

    // Layers back to front: near-black fill, grey rim, dark teal inner rim, then the glass
    // gradient inset 3 units and a faint top highlight.
    g.setColour (juce::Colour (0xff020609));
    g.fillRoundedRectangle (well, 4.0f * s);

    g.setColour (juce::Colour (0xff53606a));
    g.drawRoundedRectangle (well.reduced (0.5f * s), 4.0f * s, s);

    g.setColour (juce::Colour (0xff203c40));
    g.drawRoundedRectangle (well.reduced (2.0f * s), 3.0f * s, s);

    // Dark glass, as behind the channel strip's circuit display: the lit dots
    // stand out against it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a1a1d), 403.0f * s, 2.0f * s,
                                             juce::Colour (0xff03090b), 403.0f * s, 42.0f * s, false));
    g.fillRoundedRectangle (well.reduced (3.0f * s), 2.0f * s);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
    g.fillRoundedRectangle ({ 407.0f * s, 6.0f * s, juce::jmax (372.0f * s, 0.0f), 12.0f * s }, 2.0f * s);
}

void CompareStrip::resized()
{
    const float s = (float) getWidth() / (float) designWidth;
    // Each coordinate is scaled and rounded on its own, so gaps between controls may differ by a
    // pixel.
    const auto scaled = [s] (float x, float y, float w, float h) {
        return juce::Rectangle<int> (juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s));
    };

    connectKey.setBounds (scaled (0, 0, 135, 44));
    compareKey.setBounds (scaled (155, 0, 110, 44));
    stateLabel.setBounds (scaled (272, 0, 122, 44));
    stateLabel.setFont (makeKitFont (0, 17.0f * s, juce::Font::bold));
    // Left text on the upper row and right text on the lower row, inside the painted well.
    leftMatrix.setBounds (scaled (412, 3, 360, 21));
    rightMatrix.setBounds (scaled (412, 23, 360, 16));
}
} // namespace velmor::bus
