/*
 * Tests for FlyingHelp, an overlay that shows a help bubble for the editor control under the
 * mouse, under keyboard focus, or at a step of a four-step tour. The fixture supplies the time,
 * mouse position and focus through the overlay's hook functions and calls timerCallback by hand,
 * so hover delays are exact to the millisecond. Mouse events are built on the controls and passed
 * straight to the overlay. The tests cover the hover delay, clicks, placement inside the editor,
 * hiding, suppression, the tour keys, Escape, language and the overlay's refusal of clicks.
 */
#include "velmor/kit/services/flying_help.h"
#include "velmor/kit/design/help_texts.h"

#include "kit_services_test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor;

// A channel-strip-like editor on screen (a private Xvfb display) with the
// tour's four controls, a plain label and the help overlay. Time, mouse
// position and keyboard focus are the test's.
class FlyingHelpTest : public ::testing::Test
{
protected:
    // The message manager must exist before the overlay starts working with components.
    void SetUp() override
    {
        test::ensureMessageManager();
        editor.setSize (1056, 510);

        // The names give the bubble its heading, as the INPUT heading check shows. The button
        // texts are separate captions.
        input.setName ("INPUT");
        input.setTitle ("INPUT");
        circuit.setName ("CIRCUIT");
        circuit.setButtonText ("TR");
        mixLink.setName ("HEADER DOD UDUV");
        mixLink.setButtonText ("DOD UDUV");
        gainMatch.setName ("GAIN MATCH");
        gainMatch.setButtonText ("GAIN MATCH");

        input.setBounds (100, 300, 80, 80);
        circuit.setBounds (300, 10, 60, 30);
        mixLink.setBounds (1000, 200, 50, 30);
        gainMatch.setBounds (500, 400, 80, 30);
        status.setBounds (200, 200, 60, 20);
        for (auto* c : std::initializer_list<juce::Component*> { &input, &circuit, &mixLink, &gainMatch, &status })
            editor.addAndMakeVisible (c);

        // The overlay becomes a child of the editor it watches but is owned here, so TearDown
        // releases it before the editor leaves the desktop.
        help = std::make_unique<FlyingHelp> (editor, true);
        editor.addChildComponent (*help);
        // These hooks stand in for the clock, mouse and focus, so nothing on the display moves the
        // bubble.
        help->clock = [this] { return now; };
        help->mousePosition = [this] { return mouse; };
        help->focusedComponent = [this] { return focused; };
        help->onActiveChange = [this] (bool on) { activeCalls.add (on ? "on" : "off"); };
        help->onLanguageChange = [this] (int language) { activeCalls.add ("language " + juce::String (language)); };

        // Only once the editor is on the desktop do the controls report isShowing, which the
        // assertion below requires.
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (input.isShowing());
    }

    void TearDown() override
    {
        help.reset();
        editor.removeFromDesktop();
    }

    // Moves the fake mouse to the centre of c in editor coordinates. It returns an event at that
    // point with c as both the event and the origin component.
    juce::MouseEvent eventOn (juce::Component& c)
    {
        const auto position = c.getLocalBounds().getCentre().toFloat();
        mouse = editor.getLocalPoint (&c, position.toInt());
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                 juce::Time(), position, juce::Time(), 1, false };
    }

    void moveTo (juce::Component& c) { help->mouseMove (eventOn (c)); }

    // The clock is set first so the callback sees the new time.
    void tickAt (double ms)
    {
        now = ms;
        help->timerCallback();
    }

    bool shows (juce::Component& c) const { return help->isVisible() && help->getTarget() == &c; }

    juce::Component editor;
    juce::Slider input;
    juce::TextButton circuit, mixLink, gainMatch;
    juce::Label status;
    std::unique_ptr<FlyingHelp> help;
    double now = 1000.0;
    juce::Point<int> mouse { -100, -100 };
    juce::Component* focused = nullptr;
    juce::StringArray activeCalls;
};

TEST_F (FlyingHelpTest, BubbleAppearsAfterTheHoverDelayAndFollowsTheMouse)
{
    // The second argument decides whether onActiveChange fires. Here true records on and, below,
    // off; tests that pass false record nothing.
    help->setActive (true, true);
    EXPECT_EQ (activeCalls, juce::StringArray ("on"));

    now = 1000.0;
    moveTo (input);
    tickAt (1000.0);
    // The mouse arrived at 1000, so the 400 ms delay first passes at 1400.
    tickAt (1399.0);
    EXPECT_FALSE (help->isVisible());
    tickAt (1400.0);
    ASSERT_TRUE (shows (input));
    EXPECT_EQ (help->getHeading(), "INPUT");
    EXPECT_EQ (help->getText(), getHelpText (input, 0, true));

    // Another control: the old bubble stays until the delay has passed again.
    now = 2000.0;
    moveTo (gainMatch);
    // The move happened at 2000, so the new target is not due until 2400.
    tickAt (2300.0);
    EXPECT_TRUE (shows (input));
    tickAt (2400.0);
    EXPECT_TRUE (shows (gainMatch));
    EXPECT_TRUE (help->getText().startsWith ("Measures once"));

    help->setActive (false, true);
    EXPECT_FALSE (help->isVisible());
    EXPECT_EQ (activeCalls, juce::StringArray ({ "on", "off" }));
}

TEST_F (FlyingHelpTest, ClickShowsAtOnceAndHoldingTheButtonKeepsIt)
{
    help->setActive (true, false);
    // A press shows the bubble at once, without waiting out the hover delay.
    help->mouseDown (eventOn (gainMatch));
    EXPECT_TRUE (shows (gainMatch));

    // While the button is held the timer leaves the bubble alone.
    mouse = { -100, -100 };
    tickAt (5000.0);
    EXPECT_TRUE (shows (gainMatch));
    help->mouseUp (eventOn (gainMatch));
}

TEST_F (FlyingHelpTest, BubbleKeepsInsideTheEditor)
{
    help->setActive (true, false);

    help->mouseDown (eventOn (input));
    const int width = 384;
    EXPECT_EQ (help->getWidth(), width);
    // The bubble is 384 wide and the knob's centre is at x = 140, so a centred bubble would start
    // at -52. It is held at the 6-pixel margin instead.
    EXPECT_EQ (help->getX(), 6); // centred it would start left of the editor
    EXPECT_EQ (help->getBottom(), 300 - 8); // above the knob

    help->mouseDown (eventOn (circuit));
    // circuit's top is at 10, too little room for the bubble above it, so the bubble goes 8 below
    // the key's bottom at 40.
    EXPECT_EQ (help->getY(), 10 + 30 + 8); // no room above: below the key

    help->mouseDown (eventOn (mixLink));
    // mixLink's centre is at 1025, so a centred bubble would end at 1217, past the editor's width
    // of 1056.
    EXPECT_EQ (help->getRight(), 1056 - 6); // pushed left to keep the margin
}

TEST_F (FlyingHelpTest, LeavingTheControlsHidesUnlessTheFocusIsInTheEditor)
{
    help->setActive (true, false);
    help->mouseDown (eventOn (input));
    help->mouseUp (eventOn (input));
    ASSERT_TRUE (help->isVisible());

    mouse = status.getBounds().getCentre();
    focused = &status; // focus elsewhere in the editor keeps the bubble
    tickAt (3000.0);
    EXPECT_TRUE (help->isVisible());

    juce::Label outside;
    // outside is not part of the editor, so focus on it no longer keeps the bubble.
    focused = &outside;
    tickAt (3100.0);
    EXPECT_FALSE (help->isVisible());
}

TEST_F (FlyingHelpTest, KeyboardFocusShowsItsControlAtOnce)
{
    help->setActive (true, false);
    focused = &gainMatch;
    // A focused control is shown on the first tick, with no hover delay.
    tickAt (1000.0);
    EXPECT_TRUE (shows (gainMatch));
}

TEST_F (FlyingHelpTest, SuppressedBubbleStaysHidden)
{
    bool suppressed = true;
    help->isSuppressed = [&] { return suppressed; };
    help->setActive (true, false);

    help->mouseDown (eventOn (input));
    EXPECT_FALSE (help->isVisible());

    // A tour started while suppressed stays hidden as well, then shows on the first tick after
    // suppression lifts.
    help->startTour();
    tickAt (1000.0);
    EXPECT_FALSE (help->isVisible());

    suppressed = false;
    tickAt (1060.0);
    EXPECT_TRUE (shows (input));
}

TEST_F (FlyingHelpTest, TourWalksBackNextAndClose)
{
    help->startTour();
    EXPECT_EQ (help->tourStep, 0);
    EXPECT_TRUE (shows (input));
    EXPECT_TRUE (help->getHeading().startsWith ("1 / 4  INPUT"));
    EXPECT_TRUE (help->getNextKey().isVisible());
    const int tourHeight = help->getHeight();

    // clickNow presses the key at once. Back on step 0 has nowhere to go.
    test::clickNow (help->getBackKey()); // stays on the first step
    EXPECT_EQ (help->tourStep, 0);
    EXPECT_TRUE (shows (input));

    const juce::Component* expected[] = { &circuit, &mixLink, &gainMatch };
    for (int step = 1; step <= 3; ++step)
    {
        test::clickNow (help->getNextKey());
        EXPECT_EQ (help->tourStep, step);
        EXPECT_TRUE (help->isVisible() && help->getTarget() == expected[step - 1]) << step;
        // Headings count the steps from 1, with two spaces before the control's name.
        EXPECT_TRUE (help->getHeading().startsWith (juce::String (step + 1) + " / 4  ")) << help->getHeading();
    }

    test::clickNow (help->getBackKey());
    EXPECT_EQ (help->tourStep, 2);
    test::clickNow (help->getNextKey());
    test::clickNow (help->getNextKey()); // past the last step ends the tour
    EXPECT_EQ (help->tourStep, -1);
    EXPECT_FALSE (help->isVisible());
    EXPECT_FALSE (help->getNextKey().isVisible());

    help->startTour();
    test::clickNow (help->getCloseKey());
    EXPECT_EQ (help->tourStep, -1);
    EXPECT_FALSE (help->isVisible());

    // The keys sit at the bubble's foot.
    EXPECT_GT (tourHeight, 42);
}

TEST_F (FlyingHelpTest, TourEndsAtOnceWithoutItsTarget)
{
    // Built with false, this overlay finds no tour target in this editor, so startTour ends the
    // tour straight away.
    FlyingHelp busHelp (editor, false); // the mix bus's targets are not here
    editor.addChildComponent (busHelp);
    busHelp.startTour();
    EXPECT_EQ (busHelp.tourStep, -1);
    EXPECT_FALSE (busHelp.isVisible());
}

TEST_F (FlyingHelpTest, EscapeWithoutModifiersEndsEverything)
{
    help->setActive (true, false);
    help->startTour();

    // Shift+Escape and other keys are not consumed and leave the tour on step 0.
    EXPECT_FALSE (help->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (help->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (help->tourStep, 0);

    // Plain Escape is consumed, ends the tour and turns help off. Only off is recorded, because
    // setActive was called with false.
    EXPECT_TRUE (help->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (help->tourStep, -1);
    EXPECT_FALSE (help->isActive());
    EXPECT_FALSE (help->isVisible());
    EXPECT_EQ (activeCalls, juce::StringArray ("off"));
}

TEST_F (FlyingHelpTest, LanguageIsClampedAndRelabelsKeysAndBubble)
{
    help->setActive (true, false);
    help->mouseDown (eventOn (input));

    // Languages are clamped to 0..3, so 7 becomes 3 and -2 becomes 0. Only the call passing true
    // records a language change.
    help->setLanguage (7, true);
    EXPECT_EQ (help->getLanguage(), 3);
    EXPECT_EQ (help->getBackKey().getButtonText(), juce::String::fromUTF8 ("ATRÁS"));
    EXPECT_EQ (help->getText(), getHelpText (input, 3, true));

    help->setLanguage (-2, false);
    EXPECT_EQ (help->getLanguage(), 0);
    EXPECT_EQ (help->getCloseKey().getButtonText(), "CLOSE");
    EXPECT_EQ (activeCalls, juce::StringArray ("language 3"));
}

TEST_F (FlyingHelpTest, TheBubbleNeverTakesClicks)
{
    help->setActive (true, false);
    help->mouseDown (eventOn (input));
    bool self = true, children = true;
    // Both flags start true, so the false values must come from the overlay.
    help->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_TRUE ((bool) help->getProperties()["velmorServiceOverlay"]);

    // Events from inside the bubble find no control.
    help->startTour();
    // The Next key is given bounds so events can be placed on it, then the tour ends before those
    // events arrive.
    help->getNextKey().setBounds (0, 0, 10, 10);
    const auto onKey = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                          0.0f, &help->getNextKey(), &help->getNextKey(), juce::Time(), {}, juce::Time(), 1, false);
    help->endTour();
    help->mouseDown (eventOn (input));
    // A press on the overlay's own key finds no control, so input's bubble stays.
    help->mouseDown (onKey);
    EXPECT_TRUE (shows (input));
}
} // namespace
