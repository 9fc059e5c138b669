/*
 * The bus plug-in's editor. A shell setup carries the product name, preset texts and factory
 * preset names, then the editor creates the knobs, character keys, header keys, option-page knobs
 * and the console compare strip. Each control is attached to a processor parameter only when that
 * parameter exists. The character and meter-view keys write their parameters directly with no
 * gesture, and the scoreboard reset clears the holds and the processor's meters. The constructor
 * loads artwork and the look before adding controls and calls setSize near the end. The destructor
 * closes owned windows before dropping the look.
 */
#include "velmor/bus/editor/velmor_bus_editor.h"

#include "bus_artwork.h"
#include "bus_look_and_feel.h"
#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/bus/processor/bus_factory_presets.h"
#include "velmor/bus/processor/bus_state.h"
#include "velmor/kit/widgets/artwork_images.h"
#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/widgets/control_face.h"
#include "velmor/kit/design/kit_colours.h"

namespace busDesign = velmor::design::bus;
namespace ids = velmor::bus::ids;
using velmor::PreBusColours;

namespace
{
// Index k pairs knobs[k] with this id and with busDesign::knobCaptions[k], so the three must keep
// the same order.
const char* const knobParameterIds[] = { ids::drive, ids::load, ids::iron, ids::glue, ids::output };

// Indexed by character key, from 0 to 2.
const char* const characterTooltips[] = {
    "Open: widest headroom and least bus density.",
    "Iron: transformer weight and rounded authority.",
    "Punch: faster envelope and firmer rhythmic edge.",
};

// All three character keys share this id, so toggling one untoggles the others.
constexpr int characterRadioGroup = 2804;

// The options page's knobs: where each sits on the page (its place in the
// design's option knob table), its parameter, unit and tooltip.
struct OptionKnob
{
    // Index into optionKnobCaptions and optionKnobBounds. It can differ from the row's position in
    // the table; the first row, for example, sits at place 1.
    int place;
    const char* parameterId;
    const char* suffix;
    const char* tooltip;
};

// Row k configures optionKnobs[k]. The double-click value is taken from the parameter's default,
// not from the tooltip text.
const std::array<OptionKnob, 4> optionKnobTable { {
    { 1, ids::preDrive, " dB", "Drive connected PRE circuits with inverse output trim. 0 dB is neutral. Double-click resets." },
    { 0, ids::aliveAmount, " %",
      "ALIVE strength for all connected PREs in this console. Local PRE ALIVE switches must be ON. 100% is the original sound; "
      "above 100% adds stronger supply response and stereo variation. Independent of BUS ALIVE. Double-click: 150%." },
    { 2, ids::busAliveAmount, " %",
      "ALIVE strength for this BUS only. Its ALIVE switch must be ON and GLUE above zero. Independent of PRE ALIVE. 100% is "
      "the original response. Double-click: 100%." },
    { 3, ids::sweetAmount, " %",
      "SWEET EQ strength: 0% neutral, 100% original, 200% double the filter gains in dB. Enable SWEET on the main page. "
      "Double-click: 100%." },
} };


// Runs while the base shell is being constructed, so it reads no editor members.
velmor::EditorShell::Setup makeShellSetup()
{
    velmor::EditorShell::Setup setup;
    setup.productName = "VELMOR BUS";
    setup.channelStrip = false;
    setup.serviceKeyFace = velmor::bus::loadBusArtwork ("serviceSwitch");
    setup.presetFormat = velmor::makeBusUserPresetFormat ([] (juce::ValueTree& tree) { velmor::bus::migrateBusState (tree); });
    setup.presetMenu = { velmor::PresetMenu::Form::nested, "DEMO - Explore the System",
                         VelmorBusAudioProcessorEditor::savePresetId, 0 };
    // Factory preset names are added in the order of busFactoryPresets.
    for (const auto& row : velmor::bus::busFactoryPresets)
        setup.factoryPresetNames.add (row.name);

    auto& texts = setup.presetTexts;
    texts.savePrompt = "Enter a name for the current bus sound.";
    texts.deleteMessage = [] (const juce::String& name) { return "\"" + name + "\" will be removed from your user presets."; };
    texts.deleteButton = "DELETE";
    texts.cancelButton = "CANCEL";
    texts.loadFailedTitle = "Preset action failed";
    texts.deleteFailedTitle = "Preset action failed";
    texts.reportRenamedSave = true;

    setup.consoleNotJoinedMessage = "The chosen console is not available now. Choose it again, or choose a new console.";
    setup.bounceQualityId = ids::bounceQuality;
    return setup;
}
} // namespace

VelmorBusAudioProcessorEditor::VelmorBusAudioProcessorEditor (VelmorBusAudioProcessor& p, velmor::EditorClock clock)
    : velmor::EditorShell (p, makeShellSetup(), std::move (clock)),
      processorRef (p),
      busLookAndFeel (std::make_unique<BusLookAndFeel>())
{
    for (size_t c = 0; c < 3; ++c)
        characterButtons[c].setButtonText (busDesign::selectorCaptions[c]);

    logoButton.setName (logoButton.getButtonText());

    // The look is created before this point, because serviceFaceImage is read from it below and
    // passed on to the compare strip.
    setLookAndFeel (busLookAndFeel.get());

    // One surface and one header overlay per size; paintBackdrop picks them by interfaceSize and
    // by width class.
    surfaceImages = velmor::ArtworkAtSizes (velmor::bus::loadBusArtwork, "surface");
    optionsHeaderImages = velmor::ArtworkAtSizes (velmor::bus::loadBusArtwork, "optionsHeader");
    // paintBackdrop fills the whole window before drawing anything, which lets the editor declare
    // itself opaque.
    setOpaque (true);

    optionsBayImage = velmor::bus::loadBusArtwork ("optionsBaylarge");
    serviceFaceImage = busLookAndFeel->serviceFaceImage;

    auto& optionsPage = *getOptionsPage();
    optionsPage.onBreatheChange = [this] (int i) { onBreatheChosen (i); };

    // The option knobs get their page bounds through addSlider, so the page is laid out only after
    // all four are added.
    for (int k = 0; k < (int) optionKnobs.size(); ++k)
        configureOptionKnob (k);
    optionsPage.resized();

    optionsPage.onResetMeters = [this] { processorRef.resetMeters(); };

    // The page covers the whole window but takes clicks only on its own
    // controls: the header keys and the logo under it stay usable.
    optionsPage.setInterceptsMouseClicks (false, true);

    mountCompareStrip();

    setColourSet (readStoredColourSet(), false);
    // The stored size is read before setSize, so the first window size matches the stored layout
    // entry.
    interfaceSize = readStoredInterfaceSize();

    // paint uses entry 0 as the off segment image and entry 1 as the lit one.
    static const char* ledNames[] = { "meterledoff", "meterledgreen", "meterledamber", "meterledred" };
    for (size_t i = 0; i < 4; ++i)
        meterLedImages[i] = velmor::bus::loadBusArtwork (ledNames[i]);
    signature.setImage (velmor::bus::loadBusArtwork ("Razorazored_LogoEPSRender"));

    addControls();

    setResizable (false, false);
    const auto& entry = busDesign::layouts[(size_t) interfaceSize];
    // setSize triggers resized, which lays out the controls configured above and re-derives
    // interfaceSize from the actual window size.
    setSize (entry.width, entry.height);

    syncHelpState();
    // The timer starts last, once every control and image it may touch exists.
    startTimer (timerIntervalMs);
}

VelmorBusAudioProcessorEditor::~VelmorBusAudioProcessorEditor()
{
    // The timer stops first so no tick runs on a half-destroyed editor.
    stopTimer();

    // Nothing this editor opened may outlive it: the console strip's call-out,
    // its dialogs and any pop-up menu go now, before the controls and the look
    // they draw with.
    compareStrip->closeConnectPanel();
    presetMenu.close();
    closeOwnedWindows();

    // Controls must stop referring to the look before the busLookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
}

void VelmorBusAudioProcessorEditor::mountCompareStrip()
{
    // A connect panel may report after this editor went: its callbacks then
    // do nothing.
    juce::Component::SafePointer<VelmorBusAudioProcessorEditor> safe (this);
    // The first callback turns mix link on for this editor and the second notifies the host.
    compareStrip = std::make_unique<velmor::bus::CompareStrip> (
        processorRef.getConnection(), serviceFaceImage,
        [safe] {
            if (safe != nullptr)
                safe->switchMixLinkOn();
        },
        [safe] {
            if (safe != nullptr)
                safe->notifyHost();
        });
    addAndMakeVisible (*compareStrip);
}

void VelmorBusAudioProcessorEditor::addControls()
{
    auto& p = processorRef;

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        velmor::setControlFace (knobs[k], velmor::ControlFace::knob, (int) k);
        configureKnob (knobs[k], busDesign::knobCaptions[k]);
        addAndMakeVisible (knobs[k]);
        // When the parameter is missing, the knob is shown but left unattached.
        if (p.findParameter (knobParameterIds[k]) != nullptr)
            knobAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
                p.getParameterState(), knobParameterIds[k], knobs[k]);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto& b = characterButtons[(size_t) i];
        velmor::setControlFace (b, velmor::ControlFace::choiceKey, i);
        b.setName ("CHARACTER");
        b.setTitle (b.getButtonText() + " character");
        // dontSendNotification keeps the group assignment from firing onClick during setup.
        b.setRadioGroupId (characterRadioGroup, juce::dontSendNotification);
        b.setTooltip (characterTooltips[i]);
        // i is captured by value, so each key writes its own character index.
        b.onClick = [this, i] { onCharacterClicked (i); };
        addAndMakeVisible (b);
    }

    // Returns nullptr when the parameter is missing, leaving that button free-running.
    auto attach = [&p] (juce::Button& button, const char* id) {
        return p.findParameter (id) != nullptr
                   ? std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.getParameterState(), id, button)
                   : nullptr;
    };

    velmor::setControlFace (sweetButton, velmor::ControlFace::choiceKey);
    sweetButton.setName ("SWEET");
    sweetButton.setTooltip ("Subtle UE100-family smile: firmer low weight, cleaner low mids and a more open top, with internal "
                            "loudness trim.");
    addAndMakeVisible (sweetButton);
    sweetAttachment = attach (sweetButton, ids::sweet);

    velmor::setControlFace (presetButton, velmor::ControlFace::serviceKey);
    presetButton.setName ("HEADER PRESET");
    presetButton.setTooltip ("Factory and user presets, Save and Delete.");
    presetButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetButton);

    velmor::setControlFace (aliveButton, velmor::ControlFace::serviceKey);
    aliveButton.setName ("HEADER ALIVE");
    aliveButton.setTooltip ("Adds bounded program-dependent power breathing and analogue life.");
    addAndMakeVisible (aliveButton);
    aliveAttachment = attach (aliveButton, ids::alive);

    velmor::setControlFace (mixLinkButton, velmor::ControlFace::serviceKey);
    mixLinkButton.setName ("HEADER DOD UDUV");
    mixLinkButton.setTooltip ("Use the shared control-rate energy from linked VELMOR PRE channels. No audio is shared.");
    addAndMakeVisible (mixLinkButton);
    mixLinkAttachment = attach (mixLinkButton, ids::mixLink);

    optionsButton.setTooltip ("Options: interface size S, X or XL, colour set, quality, console, and the meter reset.");
    addAndMakeVisible (optionsButton);

    helpButton.setTooltip ("Enable Flying Help at the control you use.");
    addAndMakeVisible (helpButton);

    velmor::setControlFace (meterViewButton, velmor::ControlFace::meterViewKey);
    meterViewButton.setName ("METER VIEW");
    meterViewButton.setTooltip ("Cycle the scoreboard through Level, Loudness and Stereo Image. The side meters are stereo L/R: "
                                "dark cyan is RMS density, bright cyan is live Peak, and the short amber tip is Peak Hold. "
                                "Click the large scoreboard to reset MAX PEAK and LUFS history.");
    meterViewButton.onClick = [this] { onMeterViewClicked(); };
    addAndMakeVisible (meterViewButton);

    scoreboardResetButton.setName ("SCOREBOARD RESET");
    scoreboardResetButton.setTitle ("Reset metering");
    scoreboardResetButton.setTooltip ("Reset MAX PEAK and the LUFS measurement history.");
    scoreboardResetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    scoreboardResetButton.onClick = [this] { onScoreboardResetClicked(); };
    addAndMakeVisible (scoreboardResetButton);

    velmor::setControlFace (gainMatchButton, velmor::ControlFace::gainMatchKey);
    gainMatchButton.setName ("LEVEL MATCH");
    gainMatchButton.setTooltip ("Measure for 0.8 seconds, write OUTPUT once, then switch off.");
    addAndMakeVisible (gainMatchButton);
    gainMatchAttachment = attach (gainMatchButton, ids::gainMatch);

    addAndMakeVisible (logoButton);

    // Keys of a plug-in window never take the keyboard focus from the host.
    for (auto* b : std::initializer_list<juce::Component*> { &sweetButton, &presetButton, &aliveButton, &mixLinkButton,
                                                             &optionsButton, &helpButton, &meterViewButton,
                                                             &scoreboardResetButton, &gainMatchButton })
        b->setWantsKeyboardFocus (false);
    for (auto& b : characterButtons)
        b.setWantsKeyboardFocus (false);
}

void VelmorBusAudioProcessorEditor::configureKnob (juce::Slider& slider, const juce::String& name)
{
    // IRON draws its value text in gold, and every other knob in ivory. OUTPUT shows " dB" and the
    // rest show " %".
    const bool iron = name == "IRON";
    slider.setName (name);
    slider.setTitle (name);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setRotaryParameters (velmor::design::knobStartAngle, velmor::design::knobEndAngle, true);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (iron ? PreBusColours::gold : PreBusColours::ivory));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setTextValueSuffix (name == "OUTPUT" ? " dB" : " %");
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 116, 30);
    // A drag of 220 pixels covers the knob's whole range.
    slider.setMouseDragSensitivity (220);
    slider.setScrollWheelEnabled (true);
    slider.setTooltip (name + " - drag vertically; double-click returns to the factory value.");
}

void VelmorBusAudioProcessorEditor::configureOptionKnob (int k)
{
    const auto& knob = optionKnobTable[(size_t) k];
    // The caption is chosen by place, while the control face below uses the table index k.
    const juce::String label (busDesign::optionKnobCaptions[(size_t) knob.place]);
    auto& slider = optionKnobs[(size_t) k];

    velmor::setControlFace (slider, velmor::ControlFace::optionKnob, k);
    slider.setName (label);
    slider.setTitle (label);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setRotaryParameters (velmor::design::knobStartAngle, velmor::design::knobEndAngle, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 22);
    slider.setTextValueSuffix (knob.suffix);
    slider.setMouseDragSensitivity (220);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (PreBusColours::ivory));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff09151e));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff36505c));
    slider.setTooltip (knob.tooltip);
    getOptionsPage()->addSlider (slider, busDesign::optionKnobBounds[(size_t) knob.place], busDesign::optionKnobTextBoxWidth,
                                 busDesign::optionKnobTextBoxHeight);

    auto* parameter = processorRef.findParameter (knob.parameterId);
    // Without the parameter, the knob stays on the page with no attachment and no double-click
    // value.
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // The normalised default is clamped to 0..1, converted to a plain value and snapped to a legal
    // step. For example, a default of 0.5 on a linear 0..200 % range returns 100.
    slider.setDoubleClickReturnValue (true, (double) range.snapToLegalValue (
                                                range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()))));
    // Edits from this knob go through the parameter state's undo manager.
    optionKnobAttachments[(size_t) k] = std::make_unique<juce::SliderParameterAttachment> (
        *parameter, slider, processorRef.getParameterState().undoManager);
}

//==============================================================================
float VelmorBusAudioProcessorEditor::parameterValue (const char* id, float fallback) const
{
    return processorRef.getParameterValue (id, fallback);
}

// Sets the parameter with no begin or end gesture, so the host sees a plain value change. A
// missing id is ignored.
void VelmorBusAudioProcessorEditor::writeWithoutGesture (const char* id, float plainValue)
{
    if (auto* parameter = processorRef.findParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void VelmorBusAudioProcessorEditor::onCharacterClicked (int index)
{
    // The plain value written is the clamped index, from 0 to 2.
    writeWithoutGesture (ids::character, (float) juce::jlimit (0, 2, index));
}

void VelmorBusAudioProcessorEditor::onMeterViewClicked()
{
    // Cycles 0 to 1 to 2 and back to 0. An unreadable value counts as view 0, so the next view is
    // 1.
    const int view = velmor::bus::meterViewFrom (parameterValue (ids::meterView));
    writeWithoutGesture (ids::meterView, (float) ((view + 1) % 3));
    repaintArea (getLayoutRect (busDesign::scoreboard));
}

void VelmorBusAudioProcessorEditor::onScoreboardResetClicked()
{
    // The holds live in this editor's meterState rather than in the processor, so they are cleared
    // here as well as through resetMeters.
    meterState.inputHold = {};
    meterState.outputHold = {};
    processorRef.resetMeters();
    // The scoreboard and both meter areas are repainted so the cleared values show at once.
    repaintArea (getLayoutRect (busDesign::scoreboard));
    repaintArea (getLayoutRect (busDesign::inputMeter));
    repaintArea (getLayoutRect (busDesign::outputMeter));
}
