// Construction, controls and their bindings, pages and key handling.

#include "editor_test_fixture.h"

#include "velmor/kit/design/help_texts.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace velmor::testing
{
namespace
{
namespace ids = velmor::pre::ids;

// One row per slider: the caption find() looks it up by, the parameter id it is bound to, and two
// values for the two directions. Every row's controlValue differs from its parameterValue, so the
// host check cannot pass on the value the slider step left behind.
struct SliderBinding
{
    const char* name;
    const char* id;
    double controlValue; // moved to by the control
    float parameterValue; // set by the host
};

// Both LOW CUT FREQUENCY values lie inside the 20 to 400 range that
// TypedValuesAreHeldToTheirRanges clamps to, and both MIX values lie below its cap of 100, so no
// row is clamped on the way.
const SliderBinding sliderBindings[] = {
    { "INPUT", ids::input, 6.0, -3.0f },
    { "OUTPUT", ids::output, -4.0, 2.5f },
    { "HEADROOM", ids::headroom, 12.0, 8.0f },
    { "TEXTURE", ids::texture, 60.0, 120.0f },
    { "MIX", ids::mix, 40.0, 75.0f },
    { "LOW CUT FREQUENCY", ids::lowCutFreq, 120.0, 300.0f },
};

// Each binding is driven both ways. A synchronous slider change must reach the parameter at once.
// A host change reaches the slider only after the queued messages are delivered.
TEST_F (EditorTest, EverySliderMovesItsParameterAndFollowsTheHost)
{
    editor = openEditor();

    for (const auto& b : sliderBindings)
    {
        SCOPED_TRACE (b.name);
        auto* slider = dynamic_cast<juce::Slider*> (find (b.name));
        // ASSERT ends the test at the first missing control, so the slider is never dereferenced
        // as null.
        ASSERT_NE (slider, nullptr);

        slider->setValue (b.controlValue, juce::sendNotificationSync);
        // The parameter holds a float and the slider a double, so both checks allow 0.01 of
        // difference instead of comparing exactly.
        EXPECT_NEAR (value (b.id), b.controlValue, 0.01);

        set (b.id, b.parameterValue);
        deliverMessages(); // attachments follow the host asynchronously
        EXPECT_NEAR (slider->getValue(), b.parameterValue, 0.01);
    }
}

// Each toggle is checked against the state it started in, so the test holds whatever default
// either parameter has.
TEST_F (EditorTest, ToggleKeysMoveTheirParametersAndFollowTheHost)
{
    editor = openEditor();

    struct Toggle
    {
        const char* name;
        const char* id;
    };
    for (const auto& t : { Toggle { "HEADER ALIVE", ids::alive }, Toggle { "GAIN MATCH", ids::gainMatch } })
    {
        SCOPED_TRACE (t.name);
        auto* button = dynamic_cast<juce::Button*> (find (t.name));
        ASSERT_NE (button, nullptr);
        // Parameters read back as floats, and anything above 0.5 counts as on.
        const bool before = value (t.id) > 0.5f;

        clickNow (*button);
        EXPECT_EQ (value (t.id) > 0.5f, ! before);

        // Writes back the starting state, which is the opposite of what the click left, so the
        // button has to change for the next check to pass.
        set (t.id, before ? 1.0f : 0.0f);
        deliverMessages();
        EXPECT_EQ (button->getToggleState(), before);
    }
}

// A click on a key must write the processor's model index and the connection's copy of it. A model
// set by the host reaches the keys only at a timer tick, and then exactly one of the eight keys is
// lit.
TEST_F (EditorTest, CircuitKeysWriteTheModelAndFollowItWithTheTimer)
{
    editor = openEditor();

    clickNow (circuitKey (3));
    EXPECT_EQ (processor->getModelIndex(), 3);
    EXPECT_EQ (processor->getConnection().getModelIndex(), 3);

    // Followed by tick() rather than deliverMessages(), because the keys follow the model from the
    // timer.
    set (ids::model, 6.0f);
    tick();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (circuitKey (i).getToggleState(), i == 6) << "circuit " << i;
}

// The model is set before the editor exists, so the right key must already be lit when the editor
// opens, without waiting for a tick.
TEST_F (EditorTest, OpensWithTheProcessorsCircuitLitAndNoFade)
{
    set (ids::model, 5.0f);
    editor = openEditor();

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (circuitKey (i).getToggleState(), i == 5) << "circuit " << i;

    tick();
    // Passes when the first tick repaints nothing, or repaints only areas smaller than the whole
    // window. The test treats a repaint of the full window as a fade.
    EXPECT_TRUE (editor->getLastTickRepaints().isEmpty() || ! editor->getLastTickRepaints().contains (editor->getLocalBounds()));
    EXPECT_EQ (editor->getCircuitDisplayText (velmor::circuitOfChoice (5)), "CLEAN EDGE");
}

// Starts from the legacy choice 7 in ids::lowCut. Switching LOW CUT on from its key writes the
// slider's frequency, sets the legacy choice to 0 and sets the enable flag.
TEST_F (EditorTest, LowCutKeysWriteEnableFrequencyAndSlope)
{
    editor = openEditor();
    set (ids::lowCut, 7.0f); // a legacy choice

    // Slider and key are set without notification, so no parameter is written before the click.
    // The click alone carries both 150 Hz and the enabled state.
    lowCutSlider().setValue (150.0, juce::dontSendNotification);
    button ("LOW CUT").setToggleState (false, juce::dontSendNotification);
    clickNow (button ("LOW CUT"));

    EXPECT_NEAR (value (ids::lowCutFreq), 150.0f, 0.01f);
    EXPECT_EQ (value (ids::lowCut), 0.0f);
    EXPECT_EQ (value (ids::lowCutEnabled), 1.0f);

    // Slope key 2 writes its own index, 2, into lowCutSlope.
    clickNow (slopeKey (2));
    EXPECT_EQ (value (ids::lowCutSlope), 2.0f);

    // Calls the slider's double-click handler directly. That one handler both switches LOW CUT off
    // and returns the frequency to 50 Hz.
    lowCutSlider().onDoubleClick();
    EXPECT_EQ (value (ids::lowCutEnabled), 0.0f);
    EXPECT_NEAR (value (ids::lowCutFreq), 50.0f, 0.01f);
}

// getValueFromText clamps typed text into the slider's range. For LOW CUT FREQUENCY, 500 gives 400
// and 10 gives 20. For MIX, 150 gives 100.
TEST_F (EditorTest, TypedValuesAreHeldToTheirRanges)
{
    editor = openEditor();

    struct Typed
    {
        juce::Slider* slider;
        const char* text;
        double expected;
    };
    for (const auto& t : { Typed { &lowCutSlider(), "500", 400.0 }, Typed { &lowCutSlider(), "10", 20.0 },
                           Typed { &mixSlider(), "150", 100.0 } })
    {
        SCOPED_TRACE (t.text);
        EXPECT_EQ (t.slider->getValueFromText (t.text), t.expected);
    }

    // The formatted texts carry a unit after a space. MIX shows whole numbers ("100 %"), and LOW
    // CUT FREQUENCY shows one decimal place ("50.0 Hz").
    mixSlider().setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (mixSlider().getTextFromValue (100.0), "100 %");
    EXPECT_EQ (lowCutSlider().getTextFromValue (50.0), "50.0 Hz");
}

// The enable flag is off, the legacy choice is 7 and the stored frequency is 222 Hz. The key must
// show ON and the slider must read 100, while the parameter stays at 222, so displaying the legacy
// state writes nothing back.
TEST_F (EditorTest, LegacyLowCutShowsItsFrequencyLitWithoutWritingIt)
{
    set (ids::lowCutEnabled, 0.0f);
    set (ids::lowCut, 7.0f);
    set (ids::lowCutFreq, 222.0f);
    editor = openEditor();
    tick();

    EXPECT_TRUE (button ("LOW CUT").getToggleState());
    EXPECT_EQ (button ("LOW CUT").getButtonText(), "ON");
    EXPECT_NEAR (lowCutSlider().getValue(), 100.0, 0.01);
    EXPECT_NEAR (value (ids::lowCutFreq), 222.0f, 0.01f);
}

// With no console joined, a click on DOD UDUV leaves that key off. It opens the options page,
// where the console selector sits, and lights OPTIONS to match.
TEST_F (EditorTest, DodUduvOutsideAConsoleOpensTheChooserAndStaysOff)
{
    editor = openEditor();
    clickNow (button ("HEADER DOD UDUV"));

    EXPECT_FALSE (button ("HEADER DOD UDUV").getToggleState());
    EXPECT_TRUE (editor->isOptionsShown());
    EXPECT_TRUE (editor->getOptionsPage()->isVisible());
    EXPECT_TRUE (button ("HEADER OPTIONS").getToggleState());
}

TEST_F (EditorTest, AFailedConsoleJoinIsReportedAndLeavesDodUduvAlone)
{
    std::uint64_t asked = 0;
    // Replaces the fixture's join hook with one that records the id it was given and reports
    // failure.
    joinConsole = [&] (std::uint64_t id) {
        asked = id;
        return false;
    };
    editor = openEditor();

    // The chosen id must reach the join hook unchanged. Because the join fails, the mix link stays
    // off and exactly one dialog opens with that title.
    editor->onConsoleChosen (0x1234);
    EXPECT_EQ (asked, 0x1234u);
    EXPECT_FALSE (processor->isMixLinkActive());
    // ASSERT rather than EXPECT, so getWindow (0) is never called when no dialog is open.
    ASSERT_EQ (editor->getDialogs().getNumOpen(), 1);
    EXPECT_EQ (editor->getDialogs().getWindow (0)->getName(), "Console could not be joined");
}

TEST_F (EditorTest, ChoosingNoConsoleNeverSwitchesDodUduvOn)
{
    editor = openEditor();
    // An id of 0 means no console was chosen: the link stays off and no dialog opens.
    editor->onConsoleChosen (0);
    EXPECT_FALSE (processor->isMixLinkActive());
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);
}

// Hover help and the tour never take the keyboard focus, so Escape reaches
// them from the control that holds it, or from the editor itself, when that
// did not use the key.
TEST_F (EditorTest, EscapeFromTheFocusedControlOrTheEditorEndsHelpAndTheTour)
{
    editor = openEditor();
    auto& help = *editor->getHelp();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // The shared helper receives the HELP key, a reader for the processor's followHelp flag, and
    // the components Escape is sent from: the HELP key, knob 0, circuit key 3 and the editor
    // itself.
    expectEscapeEndsHelpAndTour (help, button ("HEADER HELP"), [this] { return processor->getHelpState().followHelp; },
                                 { &button ("HEADER HELP"), &knob (0), &circuitKey (3), editor.get() });

    // On the options page help goes first, then the page.
    editor->setOptionsVisible (true);
    clickNow (button ("HEADER HELP"));
    auto& languageBox = editor->getOptionsPage()->languageBox;
    // pressKeyAt returns true when the key was used. The first Escape only ends help and leaves
    // the options page open, and the second Escape closes the page.
    EXPECT_TRUE (pressKeyAt (languageBox, escape));
    EXPECT_FALSE (help.isActive());
    EXPECT_TRUE (editor->isOptionsShown());
    EXPECT_TRUE (pressKeyAt (languageBox, escape));
    EXPECT_FALSE (editor->isOptionsShown());
}

TEST_F (EditorTest, PagesSwapTheirControlsAndEscapeClosesOptions)
{
    editor = openEditor();
    // With nothing open, keyPressed returns false, leaving Escape to the editor's parents.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    clickNow (button ("HEADER OPTIONS"));
    EXPECT_TRUE (editor->isOptionsShown());
    EXPECT_FALSE (consoleStatus().isVisible());
    EXPECT_FALSE (knob (0).isVisible());
    // Knob 0 belongs to the main page and knob 2 to the options page. Each page hides the other's
    // knobs and the console status, while the header stays visible on both.
    EXPECT_TRUE (knob (2).isVisible());
    for (auto* header : { (juce::Component*) &button ("HEADER ALIVE"), (juce::Component*) &presetMenu(),
                          (juce::Component*) &button ("HEADER DOD UDUV"), (juce::Component*) &button ("HEADER HELP"),
                          (juce::Component*) &logoKey() })
        EXPECT_TRUE (header->isVisible()) << header->getName();

    // Escape closes the options page, turns the OPTIONS key off and restores the main page's
    // knobs.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->isOptionsShown());
    EXPECT_FALSE (button ("HEADER OPTIONS").getToggleState());
    EXPECT_TRUE (knob (0).isVisible());
    EXPECT_FALSE (knob (2).isVisible());
}

TEST_F (EditorTest, QualityChoicesWriteTheirParameters)
{
    editor = openEditor();
    auto& page = *editor->getOptionsPage();

    // Choice 2 stores realtimeQuality 1, not 2, and clears eco.
    page.onRealtimeQualityChange (2); // HIGH
    EXPECT_EQ (value (ids::realtimeQuality), 1.0f);
    EXPECT_EQ (value (ids::eco), 0.0f);

    // Choice 0 only sets the eco flag, so the stored realtimeQuality of 1 survives the switch to
    // ECO.
    page.onRealtimeQualityChange (0); // ECO keeps the stored realtime choice
    EXPECT_EQ (value (ids::eco), 1.0f);
    EXPECT_EQ (value (ids::realtimeQuality), 1.0f);

    // The bounce choice is stored as its own index: 2 stores 2.
    page.onBounceQualityChange (2);
    EXPECT_EQ (value (ids::bounceQuality), 2.0f);
}

TEST_F (EditorTest, HelpStateFlowsBothWays)
{
    editor = openEditor();
    auto& help = *editor->getHelp();

    // Language index 2 reaches both the processor and the overlay. The combo box item id is one
    // more than the index (2 becomes 3), because JUCE combo boxes use item id 0 for no selection.
    editor->getOptionsPage()->onHelpLanguageChange (2);
    EXPECT_EQ (processor->getHelpState().helpLanguage, 2);
    EXPECT_EQ (help.getLanguage(), 2);
    EXPECT_EQ (editor->getOptionsPage()->languageBox.getSelectedId(), 3);

    clickNow (button ("HEADER HELP"));
    EXPECT_TRUE (processor->getHelpState().followHelp);

    // A restored state reaches the overlay and the HELP key at the next tick.
    processor->setFollowHelp (false);
    processor->setHelpLanguage (1);
    tick();
    EXPECT_FALSE (help.isActive());
    EXPECT_FALSE (button ("HEADER HELP").getToggleState());
    EXPECT_EQ (help.getLanguage(), 1);
}

TEST_F (EditorTest, AFailedCircuitShowsAsUnavailableWithItsErrorInTheHelp)
{
    editor = openEditor();
    // The hook reports an error for circuit 2 and no error for any other circuit. The editor reads
    // it at the next tick.
    circuitProblem = [] (velmor::Circuit circuit) {
        return circuit == velmor::circuitOfChoice (2) ? juce::String ("GR: the model file is damaged") : juce::String();
    };
    set (ids::model, 2.0f);
    tick();

    // Only the failing circuit is marked unavailable. Its display reads UNAVAILABLE, its help
    // carries both the hook's message and the word "unavailable", and circuit 3 keeps its name and
    // plain help.
    EXPECT_TRUE (editor->isCircuitUnavailable (velmor::circuitOfChoice (2)));
    EXPECT_FALSE (editor->isCircuitUnavailable (velmor::circuitOfChoice (3)));
    EXPECT_EQ (editor->getCircuitDisplayText (velmor::circuitOfChoice (2)), "UNAVAILABLE");
    EXPECT_EQ (editor->getCircuitDisplayText (velmor::circuitOfChoice (3)), "FOCUSED CREAM");

    const auto help = velmor::getHelpText (circuitKey (2), 0, true);
    EXPECT_TRUE (help.contains ("GR: the model file is damaged")) << help;
    EXPECT_TRUE (help.contains ("unavailable")) << help;
    EXPECT_FALSE (velmor::getHelpText (circuitKey (3), 0, true).contains ("unavailable"));

    // Fixed by the next preparation: shown as a working circuit again.
    circuitProblem = [] (velmor::Circuit) { return juce::String(); };
    // The next tick reads the replaced hook, and circuit 2 loses both its mark and the extra help
    // text.
    tick();
    EXPECT_FALSE (editor->isCircuitUnavailable (velmor::circuitOfChoice (2)));
    EXPECT_FALSE (velmor::getHelpText (circuitKey (2), 0, true).contains ("unavailable"));
}

TEST_F (EditorTest, AnIndexOutsideTheCircuitsNamesNothing)
{
    editor = openEditor();
    // The values -1, 8 and 1000 are cast to Circuit, so they include one just below and one just
    // above the eight keys 0 to 7. Each must get empty display text and must not be marked
    // unavailable.
    for (int value : { -1, 8, 1000 })
    {
        EXPECT_TRUE (editor->getCircuitDisplayText (static_cast<velmor::Circuit> (value)).isEmpty()) << value;
        EXPECT_FALSE (editor->isCircuitUnavailable (static_cast<velmor::Circuit> (value))) << value;
    }
}
} // namespace
} // namespace velmor::testing
