// Construction, controls and their bindings both ways, pages and keys.

#include "bus_editor_fixture.h"

#include "velmor/bus/processor/bus_parameters.h"
#include "console/shared_block/owner_tokens.h"
#include "kit/design/editor_controls.h"

namespace velmor::testing
{
namespace
{
namespace ids = velmor::bus::ids;

struct SliderBinding
{
    const char* name;
    const char* id;
    double controlValue;  // moved to by the control
    float parameterValue; // set by the host
};

// Each knob is tested both ways in one pass: a move of the control must reach the parameter at
// once, and a host write must reach the control once messages are delivered.
TEST_F (BusEditorTest, EveryKnobMovesItsParameterAndFollowsTheHost)
{
    editor = openEditor();

    // In every row the host value differs from the control value. The host check therefore cannot
    // pass just because the slider kept the value the first step gave it. Both values are compared
    // in the parameter's plain units, so each must be one the parameter holds to within 0.01.
    const SliderBinding bindings[] = {
        { "BUS DRIVE", ids::drive, 40.0, 12.0f },    { "CONSOLE LOAD", ids::load, 70.0, 20.0f },
        { "IRON", ids::iron, 130.0, 90.0f },         { "GLUE", ids::glue, 30.0, 80.0f },
        { "OUTPUT", ids::output, -4.0, 2.5f },       { "PRE DRIVE", ids::preDrive, 6.0, 3.0f },
        { "PRE ALIVE", ids::aliveAmount, 220.0, 75.0f }, { "BUS ALIVE", ids::busAliveAmount, 300.0, 50.0f },
        { "SWEET AMOUNT", ids::sweetAmount, 150.0, 40.0f },
    };

    for (const auto& b : bindings)
    {
        // The loop runs over the whole table, so the trace names the knob that failed.
        SCOPED_TRACE (b.name);
        // The knob is found by component name. The cast fails for a component of that name that is
        // not a slider, and ASSERT_NE ends the test before the null pointer is used.
        auto* slider = dynamic_cast<juce::Slider*> (find (b.name));
        ASSERT_NE (slider, nullptr);
        // The title must equal the name. Help finds its controls by name and title, as the help
        // test below checks.
        EXPECT_EQ (slider->getTitle(), b.name);

        // With a synchronous notification the slider's listeners run inside setValue. The
        // parameter has therefore changed by the next line, with no message delivery.
        slider->setValue (b.controlValue, juce::sendNotificationSync);
        EXPECT_NEAR (value (b.id), b.controlValue, 0.01);

        set (b.id, b.parameterValue);
        deliverMessages(); // attachments follow the host asynchronously
        EXPECT_NEAR (slider->getValue(), b.parameterValue, 0.01);
    }
}

TEST_F (BusEditorTest, KnobsReturnToTheirDefaultsOnDoubleClickAndShowTheirUnits)
{
    editor = openEditor();

    struct Case
    {
        const char* name;
        const char* id;
        const char* suffix;
    };
    for (const auto& c : { Case { "BUS DRIVE", ids::drive, " %" }, Case { "OUTPUT", ids::output, " dB" },
                           Case { "PRE DRIVE", ids::preDrive, " dB" }, Case { "PRE ALIVE", ids::aliveAmount, " %" } })
    {
        SCOPED_TRACE (c.name);
        auto* slider = dynamic_cast<juce::Slider*> (find (c.name));
        ASSERT_NE (slider, nullptr);
        // The suffix is part of the text the slider shows after its value: " %" for amounts, " dB"
        // for levels.
        EXPECT_EQ (slider->getTextValueSuffix(), c.suffix);
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
        auto* parameter = processor->findParameter (c.id);
        // The parameter's default is stored normalised to 0..1. convertFrom0to1 maps it into the
        // plain range the slider works in before the two are compared.
        EXPECT_NEAR (slider->getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 0.01);
    }
    // PRE ALIVE's default is also pinned to a plain 150. A change of the parameter's default then
    // fails here, rather than being followed by both the slider and the expected value.
    EXPECT_NEAR (dynamic_cast<juce::Slider*> (find ("PRE ALIVE"))->getDoubleClickReturnValue(), 150.0, 0.01);
}

TEST_F (BusEditorTest, SwitchKeysMoveTheirParametersAndFollowTheHost)
{
    editor = openEditor();

    struct Toggle
    {
        const char* name;
        const char* id;
    };
    for (const auto& t : { Toggle { "SWEET", ids::sweet }, Toggle { "HEADER ALIVE", ids::alive },
                           Toggle { "HEADER DOD UDUV", ids::mixLink }, Toggle { "LEVEL MATCH", ids::gainMatch } })
    {
        SCOPED_TRACE (t.name);
        auto& key = button (t.name);
        // The switch parameters are floats, so on and off are read by comparing with 0.5.
        const bool before = value (t.id) > 0.5f;

        clickNow (key);
        EXPECT_EQ (value (t.id) > 0.5f, ! before);

        // The host writes back the state from before the click, which is the opposite of what the
        // click left. The key has to change to pass.
        set (t.id, before ? 1.0f : 0.0f);
        deliverMessages();
        EXPECT_EQ (key.getToggleState(), before);
    }
}

TEST_F (BusEditorTest, CharacterKeysWriteTheCharacterAndFollowItWithTheTimer)
{
    editor = openEditor();

    // PUNCH writes the character value 2.
    clickNow (button ("CHARACTER", "PUNCH"));
    EXPECT_EQ (value (ids::character), 2.0f);

    // Clicking the lit key again keeps it lit and writes the same value.
    clickNow (button ("CHARACTER", "PUNCH"));
    EXPECT_EQ (value (ids::character), 2.0f);
    EXPECT_TRUE (button ("CHARACTER", "PUNCH").getToggleState());

    // Unlike the knobs and switches, the character keys follow the host only when the editor's
    // timer runs. One tick is needed before the check.
    set (ids::character, 1.0f);
    tick();
    // Exactly one key is lit, the one at index 1 in the panel's order, matching the value 1 the
    // host wrote.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (characterKey (k).getToggleState(), k == 1) << k;
}

TEST_F (BusEditorTest, MeterViewCyclesThroughTheThreeViews)
{
    editor = openEditor();
    for (const float start : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (start);
        set (ids::meterView, start);
        // The cast truncates the float start value to the view index 0, 1 or 2.
        const int first = (int) start;
        clickNow (button ("METER VIEW"));
        // One click moves to the next view and wraps after the last. From 2, (2 + 1) % 3 gives 0.
        EXPECT_EQ ((int) value (ids::meterView), (first + 1) % 3);
        // Two more clicks make three in all, which brings the view back to where it started.
        clickNow (button ("METER VIEW"));
        clickNow (button ("METER VIEW"));
        EXPECT_EQ ((int) value (ids::meterView), first);
    }
}

TEST_F (BusEditorTest, EveryHelpBearingControlCarriesTheNameTitleAndCaptionHelpLooksFor)
{
    editor = openEditor();

    // The console strip and its connect panel are checked with the strip.
    const juce::StringArray consoleStripNames { "Connect PREs", "Console A/B", "Console MODEL LINK", "Close connections",
                                                "Apply PRE connections", "Refresh available PREs", "PRE membership",
                                                "Vocals model protection" };

    // The loop walks the shared table of editor controls. Each entry gives the name and title help
    // expects and, for buttons, a caption.
    for (const auto& control : velmor::getEditorControls (false))
    {
        const juce::String name (control.name);
        if (consoleStripNames.contains (name))
            continue;

        SCOPED_TRACE (name + " / " + control.caption);
        // Only button entries are matched on their text too. For other kinds the empty caption
        // lets the first child with that name match.
        const juce::String caption (control.kind == velmor::ControlKind::button ? control.caption : "");
        juce::Component* c = nullptr;
        for (auto* child : editor->getChildren()) // the editor's own, not the options page's
            if (c == nullptr && child->getName() == name
                && (caption.isEmpty() || (dynamic_cast<juce::Button*> (child) != nullptr
                                          && static_cast<juce::Button*> (child)->getButtonText() == caption)))
                c = child;
        // The `c == nullptr` test in the loop keeps the first match. A control with no matching
        // direct child of the editor fails here.
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getTitle(), juce::String (control.title));
    }
}

// Hover help and the tour never take the keyboard focus, so Escape reaches
// them from the control that holds it, or from the editor itself, when that
// did not use the key.
TEST_F (BusEditorTest, EscapeFromTheFocusedControlOrTheEditorEndsHelpAndTheTour)
{
    editor = openEditor();
    auto& help = *editor->getHelp();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // The helper gets the help key, a reading of the processor's followHelp, and the components
    // Escape is pressed at. These are a header key, a knob, a switch and the editor itself.
    expectEscapeEndsHelpAndTour (help, button ("HEADER HELP"), [this] { return processor->getHelpState().followHelp; },
                                 { &button ("HEADER HELP"), &knob (2), &button ("SWEET"), editor.get() });

    // On the options page help goes first, then the page.
    editor->setOptionsVisible (! editor->isOptionsShown());
    clickNow (button ("HEADER HELP"));
    auto& languageBox = editor->getOptionsPage()->languageBox;
    // The first Escape ends help and is consumed, so the page stays open. Only the second Escape
    // closes the page.
    EXPECT_TRUE (pressKeyAt (languageBox, escape));
    EXPECT_FALSE (help.isActive());
    EXPECT_TRUE (editor->isOptionsShown());
    EXPECT_TRUE (pressKeyAt (languageBox, escape));
    EXPECT_FALSE (editor->isOptionsShown());
}

TEST_F (BusEditorTest, OptionsSwapsThePagesAndEscapeReturns)
{
    editor = openEditor();
    // With no page or help open, Escape is not consumed. keyPressed returns false, leaving the key
    // to whatever else handles it.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    clickNow (button ("HEADER OPTIONS"));
    EXPECT_TRUE (editor->isOptionsShown());
    EXPECT_TRUE (button ("HEADER OPTIONS").getToggleState());
    EXPECT_TRUE (editor->getOptionsPage()->isVisible());
    // While the options page shows, every main-page control checked here is hidden, while the
    // header keys stay visible and usable.
    for (auto* mainPage : std::initializer_list<juce::Component*> { &knob (0), &button ("SWEET"),
                                                                    &button ("METER VIEW"), &button ("LEVEL MATCH"),
                                                                    &button ("SCOREBOARD RESET") })
        EXPECT_FALSE (mainPage->isVisible()) << mainPage->getName();
    for (auto* header : std::initializer_list<juce::Component*> { &button ("HEADER ALIVE"), &button ("HEADER PRESET"),
                                                                  &button ("HEADER DOD UDUV"), &button ("HEADER HELP") })
        EXPECT_TRUE (header->isVisible()) << header->getName();

    // Only a plain Escape closes the page. With Shift held the key is not consumed.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->isOptionsShown());
    EXPECT_TRUE (knob (0).isVisible());
    EXPECT_FALSE (editor->getOptionsPage()->isVisible());
}

TEST_F (BusEditorTest, TheOptionsPageInFrontLeavesClicksOnTheHeaderKeysToThem)
{
    editor = openEditor();
    editor->setVisible (true);
    editor->setOptionsVisible (! editor->isOptionsShown());
    ASSERT_TRUE (editor->isOptionsShown());

    for (auto* key : std::initializer_list<juce::Component*> { &button ("HEADER ALIVE"), &button ("HEADER PRESET"),
                                                               &button ("HEADER DOD UDUV"), &button ("HEADER OPTIONS"),
                                                               &button ("HEADER HELP"), &logoKey() })
    {
        SCOPED_TRACE (key->getName());
        // Each key's centre is taken from its own bounds. The component found there must be the
        // key itself, not the options page covering the editor.
        const auto centre = key->getBounds().getCentre();
        EXPECT_EQ (editor->getComponentAt (centre), key);
    }

    // The page's own keys still take their clicks.
    auto& close = editor->getOptionsPage()->pageKeys[velmor::PreBusOptions::closeKey];
    // The close key is a child of the options page, and the page fills the editor's local bounds
    // (the layout test checks this). So page coordinates are editor coordinates here.
    EXPECT_EQ (editor->getComponentAt (close.getBounds().getCentre()), &close);
    clickNow (close);
    EXPECT_FALSE (editor->isOptionsShown());
}

TEST_F (BusEditorTest, OptionsPageChoicesReachTheProcessor)
{
    editor = openEditor();
    auto& page = *editor->getOptionsPage();

    // The page's handlers are called directly, without clicks.
    page.onRealtimeQualityChange (0);
    EXPECT_EQ (processor->getRealtimeQuality(), 0);
    EXPECT_TRUE (page.qualityKeys[0].getToggleState());

    page.onBounceQualityChange (1);
    EXPECT_EQ (processor->getBounceQuality(), 1);
    // The bounce keys follow the three realtime keys in qualityKeys, so bounce quality 1 lights
    // index 3 + 1 = 4.
    EXPECT_TRUE (page.qualityKeys[4].getToggleState());

    page.onBreatheChange (2);
    EXPECT_EQ (value (ids::breathe), 2.0f);
    // The breathe keys update inside the handler, unlike the character keys, which wait for the
    // timer.
    EXPECT_TRUE (page.breatheKeys[2].getToggleState()); // at once, without waiting for a tick
}

TEST_F (BusEditorTest, HelpStateIsMirroredFromTheProcessorAndReportedBack)
{
    // The help state is set before the editor opens, so the editor must take it up when it is
    // built.
    processor->setHelpLanguage (5);
    processor->setFollowHelp (true);
    editor = openEditor();

    // A stored language beyond Spanish shows as Spanish.
    EXPECT_EQ (editor->getOptionsPage()->languageBox.getSelectedId(), 4);
    EXPECT_TRUE (editor->getHelp()->isActive());
    EXPECT_TRUE (button ("HEADER HELP").getToggleState());
    // The editor also publishes its help state in its component properties, and updates them when
    // help changes.
    EXPECT_TRUE ((bool) editor->getProperties()["velmorHelpActive"]);

    // Turning help off at the header key writes followHelp back to the processor.
    clickNow (button ("HEADER HELP"));
    EXPECT_FALSE (processor->getHelpState().followHelp);
    EXPECT_FALSE ((bool) editor->getProperties()["velmorHelpActive"]);

    editor->getOptionsPage()->languageBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getHelpState().helpLanguage, 1);
    EXPECT_EQ ((int) editor->getProperties()["velmorHelpLanguage"], 1);
}

TEST_F (BusEditorTest, TheIntroductionClosesTheOptionsPageFirst)
{
    editor = openEditor();
    editor->setOptionsVisible (! editor->isOptionsShown());
    editor->getOptionsPage()->onIntroduction();
    EXPECT_FALSE (editor->isOptionsShown());
    // Tour step 0 is the first stop of the tour.
    EXPECT_EQ (editor->getHelp()->tourStep, 0);
}

TEST_F (BusEditorTest, ChoosingAConsoleJoinsItAndLeavesDodUduvAlone)
{
    editor = openEditor();
    set (ids::mixLink, 0.0f);
    const auto fresh = velmor::console::makeConsoleId();

    // Choosing a console sets the processor's console id. It leaves the switch under ids::mixLink
    // at 0 and opens no dialog.
    editor->onConsoleChosen (fresh);
    EXPECT_EQ (processor->getCurrentConsoleId(), fresh);
    EXPECT_EQ (value (ids::mixLink), 0.0f);
    EXPECT_EQ (editor->getDialogs().getNumOpen(), 0);

    // The id 0 leaves the console, and the processor's id reads 0.
    editor->onConsoleChosen (0);
    EXPECT_EQ (processor->getCurrentConsoleId(), 0u);
}
TEST_F (BusEditorTest, TheConsoleStripSitsBelowTheHeaderAndHidesWithTheMainPage)
{
    editor = openEditor();
    for (int size = 0; size < 3; ++size)
    {
        editor->setInterfaceSize (size, false);
        // The strip's rectangle is given at a width of 1056 and scaled. At 1408, s = 4/3 gives
        // (73, 132, 1263, 59).
        const float s = (float) editor->getWidth() / 1056.0f;
        EXPECT_EQ (editor->getCompareStrip()->getBounds(),
                   juce::Rectangle<int> (juce::roundToInt (55 * s), juce::roundToInt (99 * s), juce::roundToInt (947 * s),
                                         juce::roundToInt (44 * s)))
            << size;
    }

    // The mix bus starts a console of its own: the strip is usable at once.
    tick();
    EXPECT_TRUE (editor->getCompareStrip()->getConnectKey().isEnabled());
    EXPECT_EQ (editor->getCompareStrip()->getStateLabel().getText(), "PROCESSED");

    // Each toggle flips the options page. The strip hides with the main page and shows again with
    // it.
    editor->setOptionsVisible (! editor->isOptionsShown());
    EXPECT_FALSE (editor->getCompareStrip()->isVisible());
    editor->setOptionsVisible (! editor->isOptionsShown());
    EXPECT_TRUE (editor->getCompareStrip()->isVisible());
}

TEST_F (BusEditorTest, TheTourVisitsTheEditorsAndTheStripsControls)
{
    editor = openEditor();
    // The editor is put on the virtual desktop and shown before the tour starts.
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->startIntroductionTour();
    // The tour's first four stops alternate between the editor's knobs and the strip's controls.
    const char* targets[] = { "BUS DRIVE", "Connect PREs", "GLUE", "Console A/B" };
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE (targets[step]);
        // ASSERT stops the loop at a wrong step, since every later step would also be off.
        ASSERT_EQ (editor->getHelp()->tourStep, step);
        ASSERT_NE (editor->getHelp()->getTarget(), nullptr);
        EXPECT_EQ (editor->getHelp()->getTarget()->getName(), targets[step]);
        // The tour's Next key advances one step.
        clickNow (editor->getHelp()->getNextKey());
    }
}
} // namespace
} // namespace velmor::testing
