#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/widgets/control_face.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/services/web_link.h"
#include "pre_artwork.h"
#include "pre_look_and_feel.h"
#include "velmor/pre/processor/pre_parameters.h"
#include "velmor/pre/processor/pre_state.h"

namespace d = velmor::design;
namespace ids = velmor::pre::ids;

namespace
{
const char* const knobTooltips[] = {
    "Main hardware gain: drive the selected preamp from subtle colour into its creative overload zone.",
    "Final output trim. GAIN MATCH can set this once against the unprocessed input.",
    "Available clean headroom. Lower values reach the model-specific saturation knee earlier; higher values stay open.",
    "Depth of the measured H2-H32, low-frequency iron and dynamic memory.",
};

const char* const knobParameterIds[] = { ids::input, ids::output, ids::headroom, ids::texture };

const char* const slopeTooltips[] = {
    "Select a broad, organic 6 dB/oct low-cut slope.",
    "Select the controlled 12 dB/oct console slope with a restrained resonant shoulder.",
    "Bessel 12 dB/oct: smooth group delay and minimal transient overshoot, calibrated so the selected frequency is the -3 dB corner.",
};

} // namespace

VelmorPreAudioProcessorEditor::VelmorPreAudioProcessorEditor (VelmorPreAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      editorLookAndFeel (std::make_unique<VelmorLookAndFeel>()),
      presetStore (p.getParameterState(), velmor::makePreUserPresetFormat ([] (juce::ValueTree& tree) {
                       velmor::pre::migrateLegacyLowCutState (tree);
                       velmor::pre::migrateLegacyEcoState (tree);
                   }))
{
    circuitProblem = [&p] (int key) {
        const auto circuit = velmor::circuitOfChoice (key);
        return p.getModelState (circuit) == velmor::ModelLoadState::failed ? p.getModelError (circuit) : juce::String();
    };

    joinConsole = [&p] (std::uint64_t id) { return p.selectConsole (id); };

    setLookAndFeel (editorLookAndFeel.get());

    headerOverlayImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "header");
    surfaceImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "surface");
    detailsSurfaceImages = velmor::ArtworkAtSizes (velmor::pre::loadPreArtwork, "details");

    flyingHelp = std::make_unique<velmor::FlyingHelp> (*this, true);
    addChildComponent (*flyingHelp);

    options = std::make_unique<velmor::PreBusOptions> (true, editorLookAndFeel->serviceFaceImage);
    options->onWindowSizeChange = [this] (int i) { onInterfaceSizeChosen (i); };
    options->onColourSetChange = [this] (int i) { onColourSetChosen (i); };
    options->onRealtimeQualityChange = [this] (int i) { onRealtimeQualityChosen (i); };
    options->onBounceQualityChange = [this] (int i) { onBounceQualityChosen (i); };
    options->onClose = [this] { onOptionsClosed(); };
    addChildComponent (*options);

    addAndMakeVisible (statusLabel);
    statusLabel.setComponentID ("consoleStatus");
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4aded8));

    options->setConsoleSelector (std::make_unique<velmor::ConsoleSelector> (
        p.getConnection(), ! options->isChannelStrip(), [this] (std::uint64_t id) { onConsoleChosen (id); }));
    options->resized();

    settings.setStorageParameters (velmor::makeEditorSettingsOptions ("VELMOR PRE"));
    setColourSet (velmor::readEditorSetting (settings, "colourSet", 0), false);

    setResizable (false, false);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (d::designWidth / d::designHeight);

    setInterfaceSize (juce::jlimit (0, 2, velmor::readEditorSetting (settings, "interfaceSize", 1)), false);

    addControls();

    signature.setImage (velmor::pre::loadPreArtwork ("signature"));
    static const char* ledNames[] = { "meterledoff", "meterledgreen", "meterledamber", "meterledred" };
    for (size_t i = 0; i < 4; ++i)
        meterLedImages[i] = velmor::pre::loadPreArtwork (ledNames[i]);

    const auto readings = p.getMeterReadings();
    meterLevels = { readings.inputPeak, readings.outputPeak };

    updateCircuitAvailability();
    updateOptionsVisibility();
    for (auto* c : std::initializer_list<juce::Component*> { &knobs[0], &knobs[1], &knobs[2], &knobs[3], &mixSlider, &lowCutSlider })
        c->setBounds ({});
    resized();
    initialiseServices();
    startTimer (timerIntervalMs);
}

VelmorPreAudioProcessorEditor::~VelmorPreAudioProcessorEditor()
{
    stopTimer();

    // Nothing this editor opened may outlive it: its dialogs and any pop-up
    // list go now, before the controls and the look they draw with.
    dialogs.closeAll();
    velmor::closePopupMenusOf (*this);

    setLookAndFeel (nullptr);
}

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

    velmor::setControlFace (helpButton, velmor::ControlFace::serviceKey);
    helpButton.setName ("HEADER HELP");
    helpButton.setTooltip ("Open contextual help for the visible PRE signal path.");
    helpButton.onClick = [this] { onHelpClicked(); };
    addAndMakeVisible (helpButton);

    velmor::setControlFace (optionsButton, velmor::ControlFace::serviceKey);
    optionsButton.setName ("HEADER OPTIONS");
    optionsButton.setClickingTogglesState (true);
    optionsButton.setTooltip ("Open secondary tone, quality and interface settings.");
    optionsButton.onClick = [this] { onOptionsClicked(); };
    addAndMakeVisible (optionsButton);

    logoLink.setTitle ("Open " + logoLink.getButtonText());
    addAndMakeVisible (logoLink);

    refreshPresetMenu ({});

    for (size_t k = 0; k < 4; ++k)
    {
        velmor::setControlFace (knobs[k], velmor::ControlFace::knob, (int) k);
        configureKnob (knobs[k], d::pre::knobCaptions[k], knobTooltips[k]);
        addAndMakeVisible (knobs[k]);
        knobAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getParameterState(), knobParameterIds[k], knobs[k]);
    }

    velmor::setControlFace (mixSlider, velmor::ControlFace::fader, VelmorLookAndFeel::mixFader);
    configureKnob (mixSlider, "MIX", "Secondary parallel blend; 100% is the intended first-in-chain setting.");
    mixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 82, 24);
    mixSlider.setMouseDragSensitivity (160);
    addAndMakeVisible (mixSlider);
    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getParameterState(), ids::mix, mixSlider);
    mixSlider.textFromValueFunction = [] (double value) { return juce::String (juce::roundToInt (value)); };
    mixSlider.valueFromTextFunction = [] (const juce::String& text) { return juce::jlimit (0.0, 100.0, text.getDoubleValue()); };
    mixSlider.updateText();

    const int model = juce::jlimit (0, velmor::numCircuits - 1, juce::roundToInt (p.getParameterValue (ids::model)));
    for (const auto& circuit : velmor::circuits)
    {
        const int i = circuit.choiceIndex;
        auto& b = circuitButtons[(size_t) i];
        b.setButtonText (circuit.caption);
        velmor::setControlFace (b, velmor::ControlFace::circuitKey, i);
        b.setName ("CIRCUIT");
        b.setClickingTogglesState (true);
        b.setRadioGroupId (1205, juce::dontSendNotification);
        b.setTooltip (circuit.tooltip);
        b.onClick = [this, i] { onCircuitClicked (i); };
        addAndMakeVisible (b);
        b.setToggleState (i == model, juce::dontSendNotification);
    }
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
    lowCutSlider.valueFromTextFunction = [] (const juce::String& text) { return juce::jlimit (20.0, 400.0, text.getDoubleValue()); };
    lowCutSlider.textFromValueFunction = [] (double value) { return juce::String (value, 1) + " Hz"; };
    lowCutSlider.updateText();
    lowCutSlider.onValueChange = [this] { migrateLegacyLowCut(); };
    lowCutSlider.onDoubleClick = [this] { resetLowCut(); };

    lowCutButton.setClickingTogglesState (true);
    velmor::setControlFace (lowCutButton, velmor::ControlFace::lowCutKey);
    lowCutButton.setName ("LOW CUT");
    lowCutButton.setTitle ("Low Cut Enabled");
    lowCutButton.setTooltip ("Enable the continuous musical low cut. Frequency and slope remain stored while OFF.");
    lowCutButton.onClick = [this] { onLowCutClicked(); };
    addAndMakeVisible (lowCutButton);

    const int slope = juce::jlimit (0, 2, juce::roundToInt (p.getParameterValue (ids::lowCutSlope)));
    for (int k = 0; k < 3; ++k)
    {
        auto& b = slopeButtons[(size_t) k];
        b.setButtonText (d::pre::slopeCaptions[(size_t) k]);
        velmor::setControlFace (b, velmor::ControlFace::slopeKey, k);
        b.setName ("SLOPE");
        b.setClickingTogglesState (true);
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
    aliveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.getParameterState(), ids::alive, aliveButton);

    mixLinkButton.setClickingTogglesState (true);
    velmor::setControlFace (mixLinkButton, velmor::ControlFace::serviceKey);
    mixLinkButton.setName ("HEADER DOD UDUV");
    mixLinkButton.setTooltip ("Share mix load within this console. If not connected, click to choose a console, or use CONNECT in BUS.");
    mixLinkButton.onClick = [this] { onMixLinkClicked(); };
    addAndMakeVisible (mixLinkButton);

    gainMatchButton.setClickingTogglesState (true);
    velmor::setControlFace (gainMatchButton, velmor::ControlFace::levelMatchKey);
    gainMatchButton.setName ("GAIN MATCH");
    gainMatchButton.setButtonText ("GAIN MATCH");
    gainMatchButton.setTooltip ("Press once: listen for about 0.7 seconds, write the correction into OUTPUT, then switch off "
                                "automatically. Press again to cancel.");
    addAndMakeVisible (gainMatchButton);
    gainMatchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.getParameterState(), ids::gainMatch, gainMatchButton);
}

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

void VelmorPreAudioProcessorEditor::setParameterValue (const juce::String& id, float value)
{
    processorRef.setParameterValue (id, value);
}

//==============================================================================
void VelmorPreAudioProcessorEditor::onCircuitClicked (int index)
{
    processorRef.setModelIndex (juce::jlimit (0, velmor::numCircuits - 1, index));
    repaint();
}

void VelmorPreAudioProcessorEditor::migrateLegacyLowCut()
{
    if (processorRef.getParameterValue (ids::lowCut) > 0.0f)
    {
        setParameterValue (ids::lowCutEnabled, 1.0f);
        setParameterValue (ids::lowCut, 0.0f);
    }
}

void VelmorPreAudioProcessorEditor::resetLowCut()
{
    setParameterValue (ids::lowCutEnabled, 0.0f);
    setParameterValue (ids::lowCut, 0.0f);
    setParameterValue (ids::lowCutFreq, 50.0f);
}

void VelmorPreAudioProcessorEditor::onLowCutClicked()
{
    setParameterValue (ids::lowCutFreq, (float) lowCutSlider.getValue());
    setParameterValue (ids::lowCut, 0.0f);
    setParameterValue (ids::lowCutEnabled, lowCutButton.getToggleState() ? 1.0f : 0.0f);
}

void VelmorPreAudioProcessorEditor::onLowCutSlopeClicked (int slope)
{
    setParameterValue (ids::lowCutSlope, (float) slope);
}

void VelmorPreAudioProcessorEditor::onMixLinkClicked()
{
    if (processorRef.getCurrentConsoleId() != 0)
    {
        processorRef.setMixLinkForConsole (mixLinkButton.getToggleState());
        return;
    }

    mixLinkButton.setToggleState (false, juce::dontSendNotification);
    setOptionsVisible (true);

    if (options != nullptr && options->consoleSelector != nullptr)
    {
        options->consoleSelector->refresh();
        options->consoleSelector->showPopup();
    }
}

void VelmorPreAudioProcessorEditor::onHelpClicked()
{
    if (flyingHelp != nullptr)
        flyingHelp->setActive (! flyingHelp->isActive(), true);
}

void VelmorPreAudioProcessorEditor::onOptionsClicked()
{
    optionsShown = optionsButton.getToggleState();
    updateOptionsVisibility();
    resized();
    repaint();
}

bool VelmorPreAudioProcessorEditor::isCircuitUnavailable (int circuit) const noexcept
{
    return circuit >= 0 && circuit < velmor::numCircuits && circuitUnavailable[(size_t) circuit];
}
