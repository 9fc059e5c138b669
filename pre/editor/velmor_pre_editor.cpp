/*
 * Builds the channel-strip editor on top of the shared EditorShell. makeShellSetup supplies the
 * product texts, the preset handling and the console message, and addControls creates each
 * control, marks its ControlFace for the look-and-feel and binds it to a parameter.
 * PreEditorCommands passes circuit errors and console joining through to the processor. The click
 * handlers write parameters through writeParameter. The low-cut handlers also move the legacy
 * ids::lowCut switch into ids::lowCutEnabled. Teardown runs in reverse order: the destructor stops
 * the timer, closes owned windows and only then drops the look-and-feel.
 */
#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/widgets/control_face.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/web_link.h"
#include "pre_artwork.h"
#include "pre_look_and_feel.h"
#include "velmor/pre/processor/pre_parameters.h"
#include "velmor/pre/processor/pre_factory_presets.h"
#include "velmor/pre/processor/pre_state.h"

namespace d = velmor::design;
namespace ids = velmor::pre::ids;

namespace
{
// Indexed by knob in the same order as knobParameterIds and d::pre::knobCaptions. addControls
// reads index k of all three lists for knobs[k], so reordering one list alone mismatches captions,
// tooltips and parameters.
const char* const knobTooltips[] = {
    "Main hardware gain: drive the selected preamp from subtle colour into its creative overload zone.",
    "Final output trim. GAIN MATCH can set this once against the unprocessed input.",
    "Available clean headroom. Lower values reach the model-specific saturation knee earlier; higher values stay open.",
    "Depth of the measured H2-H32, low-frequency iron and dynamic memory.",
};

const char* const knobParameterIds[] = { ids::input, ids::output, ids::headroom, ids::texture };

// Indexed by slope choice 0 to 2, the same index that addControls passes to setControlFace and
// that onLowCutSlopeClicked writes to ids::lowCutSlope.
const char* const slopeTooltips[] = {
    "Select a broad, organic 6 dB/oct low-cut slope.",
    "Select the controlled 12 dB/oct console slope with a restrained resonant shoulder.",
    "Bessel 12 dB/oct: smooth group delay and minimal transient overshoot, calibrated so the selected frequency is the -3 dB corner.",
};

} // namespace

namespace
{
// The preset format receives a callback that runs the low-cut and eco state migrations on a tree.
// Factory preset names are added in the order of preFactoryPresets.
velmor::EditorShell::Setup makeShellSetup()
{
    velmor::EditorShell::Setup setup;
    setup.productName = "VELMOR PRE";
    setup.channelStrip = true;
    setup.serviceKeyFace = velmor::pre::loadPreArtwork ("serviceSwitch");
    setup.presetFormat = velmor::makePreUserPresetFormat ([] (juce::ValueTree& tree) {
        velmor::pre::migrateLegacyLowCutState (tree);
        velmor::pre::migrateLegacyEcoState (tree);
    });
    setup.presetMenu = { velmor::PresetMenu::Form::sectioned, "DEMO - Explore PRE", 1001, 1002 };
    for (const auto& row : velmor::pre::preFactoryPresets)
        setup.factoryPresetNames.add (row.name);

    auto& texts = setup.presetTexts;
    texts.savePrompt = "Enter a name for the current sound.";
    // The delete prompt shows the preset name unchanged, with no extra wording.
    texts.deleteMessage = [] (const juce::String& name) { return name; };
    texts.deleteButton = "Delete";
    texts.cancelButton = "Cancel";
    texts.deleteOnReturn = true;
    texts.loadFailedTitle = "Preset could not be loaded";
    texts.deleteFailedTitle = "Preset could not be deleted";

    setup.consoleNotJoinedMessage = "The chosen console is not available now. Dod Uduv is unchanged; choose the console again "
                                    "once its VELMOR BUS is running.";
    setup.bounceQualityId = ids::bounceQuality;
    return setup;
}
} // namespace

// Returns an empty string unless this circuit's model is in the failed state; in that case it
// returns the processor's error text.
juce::String PreEditorCommands::circuitProblem (velmor::Circuit circuit) const
{
    return processor.getModelState (circuit) == velmor::ModelLoadState::failed ? processor.getModelError (circuit) : juce::String();
}

// Passes back the processor's own answer on whether the console was selected.
bool PreEditorCommands::joinConsole (std::uint64_t consoleId)
{
    return processor.selectConsole (consoleId);
}

// When no commands object is passed, a default one wrapping p is made, so commands is never null
// after construction.
VelmorPreAudioProcessorEditor::VelmorPreAudioProcessorEditor (VelmorPreAudioProcessor& p, velmor::EditorClock clock,
                                                              std::unique_ptr<PreEditorCommands> c)
    : velmor::EditorShell (p, makeShellSetup(), std::move (clock)),
      processorRef (p),
      commands (c != nullptr ? std::move (c) : std::make_unique<PreEditorCommands> (p)),
      editorLookAndFeel (std::make_unique<VelmorLookAndFeel>())
{
    // Child components that set no look of their own inherit this one from their parent.
    setLookAndFeel (editorLookAndFeel.get());

    headerOverlayImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "header");
    surfaceImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "surface");
    detailsSurfaceImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "details");

    addAndMakeVisible (statusLabel);
    statusLabel.setComponentID ("consoleStatus");
    statusLabel.setJustificationType (juce::Justification::centredRight);
    // Uses the same ARGB value as the palette's turquoise entry.
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4aded8));

    setColourSet (readStoredColourSet(), false);

    setResizable (false, false);
    // getConstrainer can return null, so the fixed design aspect ratio is applied only when a
    // constrainer exists.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (d::designWidth / d::designHeight);

    setInterfaceSize (readStoredInterfaceSize(), false);

    addControls();

    signature.setImage (velmor::pre::loadPreArtwork ("signature"));
    // The four LED states are stored in order: off, green, amber, red.
    static const char* ledNames[] = { "meterledoff", "meterledgreen", "meterledamber", "meterledred" };
    for (size_t i = 0; i < 4; ++i)
        meterLedImages[i] = velmor::pre::loadPreArtwork (ledNames[i]);

    // Seeds the meters from the current readings, so the first paint shows real levels before the
    // first timer tick.
    const auto readings = p.getMeterReadings();
    meterLevels = { readings.inputPeak, readings.outputPeak };

    updateCircuitAvailability();
    updateOptionsVisibility();
    // Zeroing these bounds means any later bounds count as a change. JUCE then calls each slider's
    // own resized, which lays out its text box again.
    for (auto* c : std::initializer_list<juce::Component*> { &knobs[0], &knobs[1], &knobs[2], &knobs[3], &mixSlider, &lowCutSlider })
        c->setBounds ({});
    resized();
    syncHelpState();
    // The timer starts last, so no tick runs against a half-built editor.
    startTimer (timerIntervalMs);
}

VelmorPreAudioProcessorEditor::~VelmorPreAudioProcessorEditor()
{
    // Stopped first, so no timer callback runs while the editor is being torn down.
    stopTimer();

    // Nothing this editor opened may outlive it: its dialogs and any pop-up
    // list go now, before the controls and the look they draw with.
    closeOwnedWindows();

    // editorLookAndFeel is a member that is destroyed after this body runs. Clearing it here keeps
    // the component from pointing at a deleted look.
    setLookAndFeel (nullptr);
}

// The look-and-feel picks each control's drawing from the ControlFace set here and its index, such
// as the knob number or the fader constant.
void VelmorPreAudioProcessorEditor::addControls()
{
    auto& p = processorRef;

    velmor::setControlFace (presetBox, velmor::ControlFace::serviceMenu);
    presetBox.setName ("HEADER PRESET");
    presetBox.setEditableText (false);
    presetBox.setTextWhenNothingSelected ("PRESET");
    presetBox.setTooltip ("Factory sounds for every circuit, plus user presets shared across hosts and Windows.");
    presetBox.onChange = [this] { presetMenuChanged(); };
    addAndMakeVisible (presetBox);

    helpButton.setTooltip ("Open contextual help for the visible PRE signal path.");
    addAndMakeVisible (helpButton);

    optionsButton.setTooltip ("Open secondary tone, quality and interface settings.");
    addAndMakeVisible (optionsButton);

    logoLink.setTitle ("Open " + logoLink.getButtonText());
    addAndMakeVisible (logoLink);

    // Filled only after presetBox has its onChange and texts set.
    refreshPresetMenu();

    for (size_t k = 0; k < 4; ++k)
    {
        velmor::setControlFace (knobs[k], velmor::ControlFace::knob, (int) k);
        configureKnob (knobs[k], d::pre::knobCaptions[k], knobTooltips[k]);
        addAndMakeVisible (knobs[k]);
        // Created after configureKnob, so the attachment applies the parameter's range and value
        // to an already styled slider.
        knobAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getParameterState(), knobParameterIds[k], knobs[k]);
    }

    velmor::setControlFace (mixSlider, velmor::ControlFace::fader, VelmorLookAndFeel::mixFader);
    configureKnob (mixSlider, "MIX", "Secondary parallel blend; 100% is the intended first-in-chain setting.");
    mixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 82, 24);
    mixSlider.setMouseDragSensitivity (160);
    addAndMakeVisible (mixSlider);
    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getParameterState(), ids::mix, mixSlider);
    // SliderAttachment installs its own text conversions, so these overrides must come after it,
    // and updateText redraws the read-out. The slider adds the " %" suffix from configureKnob, so
    // a value of 37.6 shows as "38 %". Typed text "150" is clamped to 100.
    mixSlider.textFromValueFunction = [] (double value) { return juce::String (juce::roundToInt (value)); };
    mixSlider.valueFromTextFunction = [] (const juce::String& text) { return juce::jlimit (0.0, 100.0, text.getDoubleValue()); };
    mixSlider.updateText();

    // The stored model choice is rounded and mapped to a circuit, and that circuit's key starts
    // on.
    const auto model = velmor::circuitOfChoice (juce::roundToInt (p.getParameterValue (ids::model)));
    for (const auto& circuit : velmor::circuits)
    {
        auto& b = circuitKey (circuit.circuit);
        b.setButtonText (circuit.caption);
        velmor::setControlFace (b, velmor::ControlFace::circuitKey, circuit.choiceIndex);
        b.setName ("CIRCUIT");
        b.setClickingTogglesState (true);
        // All circuit keys share one radio group, so turning one on turns the others off. States
        // are set with dontSendNotification, so no click handler fires during setup.
        b.setRadioGroupId (1205, juce::dontSendNotification);
        b.setTooltip (circuit.tooltip);
        // The circuit is captured by value, so each key reports its own circuit.
        b.onClick = [this, c = circuit.circuit] { onCircuitClicked (c); };
        addAndMakeVisible (b);
        b.setToggleState (circuit.circuit == model, juce::dontSendNotification);
    }
    // Both values start at the loaded model, so there is no pending change from one circuit to
    // another.
    currentCircuit = previousCircuit = model;

    velmor::setControlFace (lowCutSlider, velmor::ControlFace::fader, VelmorLookAndFeel::lowCutFader);
    lowCutSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lowCutSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 82, 24);
    lowCutSlider.setName ("LOW CUT FREQUENCY");
    lowCutSlider.setTitle ("Low Cut Frequency");
    lowCutSlider.setTooltip ("Continuous 20-400 Hz. Double-click restores INIT: OFF, 50 Hz. Shift-drag for fine adjustment.");
    lowCutSlider.setMouseDragSensitivity (220);
    addAndMakeVisible (lowCutSlider);
    lowCutAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getParameterState(), ids::lowCutFreq, lowCutSlider);
    // These also replace the attachment's conversions. Typed "5" becomes 20 and "1000" becomes
    // 400; a value of 50 reads "50.0 Hz".
    lowCutSlider.valueFromTextFunction = [] (const juce::String& text) { return juce::jlimit (20.0, 400.0, text.getDoubleValue()); };
    lowCutSlider.textFromValueFunction = [] (double value) { return juce::String (value, 1) + " Hz"; };
    lowCutSlider.updateText();
    // Every frequency change first moves any legacy low-cut switch into the new enabled parameter.
    lowCutSlider.onValueChange = [this] { migrateLegacyLowCut(); };
    lowCutSlider.onDoubleClick = [this] { resetLowCut(); };

    lowCutButton.setClickingTogglesState (true);
    velmor::setControlFace (lowCutButton, velmor::ControlFace::lowCutKey);
    lowCutButton.setName ("LOW CUT");
    lowCutButton.setTitle ("Low Cut Enabled");
    lowCutButton.setTooltip ("Enable the continuous musical low cut. Frequency and slope remain stored while OFF.");
    lowCutButton.onClick = [this] { onLowCutClicked(); };
    addAndMakeVisible (lowCutButton);

    // A stored slope outside 0 to 2 is clamped, so 3 lights the last key.
    const int slope = juce::jlimit (0, 2, juce::roundToInt (p.getParameterValue (ids::lowCutSlope)));
    for (int k = 0; k < 3; ++k)
    {
        auto& b = slopeButtons[(size_t) k];
        b.setButtonText (d::pre::slopeCaptions[(size_t) k]);
        velmor::setControlFace (b, velmor::ControlFace::slopeKey, k);
        b.setName ("SLOPE");
        b.setClickingTogglesState (true);
        // Slope keys form a separate radio group, so only one slope can be on at a time.
        b.setRadioGroupId (612, juce::dontSendNotification);
        b.setToggleState (k == slope, juce::dontSendNotification);
        b.setTooltip (slopeTooltips[k]);
        b.onClick = [this, k] { onLowCutSlopeClicked (k); };
        addAndMakeVisible (b);
    }

    aliveButton.setClickingTogglesState (true);
    velmor::setControlFace (aliveButton, velmor::ControlFace::serviceKey);
    aliveButton.setName ("HEADER ALIVE");
    aliveButton.setTooltip ("Each PRE instance reacts dynamically to programme level and transients: tiny supply sag, harmonic "
                            "breathing and model-specific recovery. No pitch wobble or idle noise; the shield tint confirms "
                            "ALIVE is on.");
    addAndMakeVisible (aliveButton);
    // ALIVE and GAIN MATCH are bound through attachments. mixLinkButton has none: it reaches the
    // processor only through onMixLinkClicked.
    aliveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.getParameterState(), ids::alive, aliveButton);

    mixLinkButton.setClickingTogglesState (true);
    velmor::setControlFace (mixLinkButton, velmor::ControlFace::serviceKey);
    mixLinkButton.setName ("HEADER DOD UDUV");
    mixLinkButton.setTooltip ("Share mix load within this console. If not connected, click to choose a console, or use CONNECT in BUS.");
    mixLinkButton.onClick = [this] { onMixLinkClicked(); };
    addAndMakeVisible (mixLinkButton);

    gainMatchButton.setClickingTogglesState (true);
    velmor::setControlFace (gainMatchButton, velmor::ControlFace::gainMatchKey);
    gainMatchButton.setName ("GAIN MATCH");
    gainMatchButton.setButtonText ("GAIN MATCH");
    gainMatchButton.setTooltip ("Press once: listen for about 0.7 seconds, write the correction into OUTPUT, then switch off "
                                "automatically. Press again to cancel.");
    addAndMakeVisible (gainMatchButton);
    gainMatchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.getParameterState(), ids::gainMatch, gainMatchButton);
}

// The unit suffix is chosen by the caption text. INPUT, OUTPUT and HEADROOM get " dB", TEXTURE and
// MIX get " %", and any other name gets no suffix.
void VelmorPreAudioProcessorEditor::configureKnob (juce::Slider& slider, const juce::String& name, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setRotaryParameters (d::knobStartAngle, d::knobEndAngle, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 26);
    slider.setName (name);
    slider.setTitle (name);
    slider.setTooltip (tooltip);
    slider.setMouseDragSensitivity (220);

    if (name == "INPUT" || name == "OUTPUT" || name == "HEADROOM")
        slider.setTextValueSuffix (" dB");
    else if (name == "TEXTURE" || name == "MIX")
        slider.setTextValueSuffix (" %");
}

//==============================================================================
void VelmorPreAudioProcessorEditor::onCircuitClicked (velmor::Circuit circuit)
{
    // Repaints so the circuit keys and any circuit-dependent drawing update at once.
    processorRef.setModelIndex (velmor::choiceIndexOf (circuit));
    repaint();
}

void VelmorPreAudioProcessorEditor::migrateLegacyLowCut()
{
    // Runs only when the legacy switch is set. For example, lowCut 1 becomes lowCutEnabled 1 and
    // lowCut 0, so later calls find 0 and do nothing.
    if (processorRef.getParameterValue (ids::lowCut) > 0.0f)
    {
        writeParameter (ids::lowCutEnabled, 1.0f);
        writeParameter (ids::lowCut, 0.0f);
    }
}

void VelmorPreAudioProcessorEditor::resetLowCut()
{
    // Restores the INIT state named in the tooltip: enabled off, legacy switch cleared, frequency
    // 50 Hz.
    writeParameter (ids::lowCutEnabled, 0.0f);
    writeParameter (ids::lowCut, 0.0f);
    writeParameter (ids::lowCutFreq, 50.0f);
}

void VelmorPreAudioProcessorEditor::onLowCutClicked()
{
    // The frequency is written before the switch so the stored frequency matches the slider. The
    // button has already toggled before onClick runs, so its state is the new one.
    writeParameter (ids::lowCutFreq, (float) lowCutSlider.getValue());
    writeParameter (ids::lowCut, 0.0f);
    writeParameter (ids::lowCutEnabled, lowCutButton.getToggleState() ? 1.0f : 0.0f);
}

void VelmorPreAudioProcessorEditor::onLowCutSlopeClicked (int slope)
{
    writeParameter (ids::lowCutSlope, (float) slope);
}

void VelmorPreAudioProcessorEditor::onMixLinkClicked()
{
    // A console id of 0 means no console is joined. Otherwise the toggle is passed straight to the
    // processor.
    if (processorRef.getCurrentConsoleId() != 0)
    {
        processorRef.setMixLinkForConsole (mixLinkButton.getToggleState());
        return;
    }

    // With no console, the click cannot turn the link on. The key is switched back off silently,
    // and the options page opens so a console can be chosen.
    mixLinkButton.setToggleState (false, juce::dontSendNotification);
    setOptionsVisible (true);

    // The console list is refreshed and popped up only if the options page has a selector.
    if (auto* selector = getOptionsPage()->consoleSelector.get())
    {
        selector->refresh();
        selector->showPopup();
    }
}

bool VelmorPreAudioProcessorEditor::isCircuitUnavailable (velmor::Circuit circuit) const noexcept
{
    const auto slot = velmor::circuitSlot (circuit);
    // A slot past the end of circuitUnavailable counts as available, not as an error.
    return slot < circuitUnavailable.size() && circuitUnavailable[slot];
}
