#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmor
{
/** The editors' contextual help: a floating bubble, child of the editor, that
    explains the control under the mouse (or the one holding the keyboard
    focus) in one of four languages, and the four-step introduction tour that
    walks the bubble over four named controls with BACK, NEXT and CLOSE keys.

    The bubble never takes clicks itself; it watches the editor's mouse events
    as a mouse listener of the editor and all its children, so it works in
    hosts that never give the plug-in window keyboard focus. */
class FlyingHelp : public juce::Component, private juce::Timer
{
public:
    FlyingHelp (juce::Component& owner, bool isPre);
    ~FlyingHelp() override;

    /** Called when hover help is switched on or off by this component. */
    std::function<void (bool)> onActiveChange;
    /** Called when the language is changed with notification. */
    std::function<void (int)> onLanguageChange;
    /** While set and returning true the bubble stays hidden. */
    std::function<bool()> isSuppressed;

    /** Time source in milliseconds (tests inject their own clock). */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    /** Mouse position in the owner's coordinates. */
    std::function<juce::Point<int>()> mousePosition;
    /** The component holding the keyboard focus, if any. */
    std::function<juce::Component*()> focusedComponent = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    static constexpr int timerIntervalMs = 60;
    static constexpr double hoverDelayMs = 400.0;
    static constexpr int designWidth = 1056;

    /** Step 0-3 of the running tour, -1 when none runs. */
    int tourStep = -1;

    void setActive (bool shouldBeActive, bool notify);
    bool isActive() const noexcept { return active; }

    /** Clamped to 0..3; relabels the keys and re-shows the bubble. */
    void setLanguage (int newLanguage, bool notify);
    int getLanguage() const noexcept { return language; }

    void startTour();
    void endTour();
    void showTourStep();

    /** Shows the bubble for a control at once (while help is on or a tour runs). */
    void showHelpFor (juce::Component* control);
    void setTourControlsVisible (bool visible);

    /** The help text of a control in a language, for this editor. */
    juce::String getHelpText (juce::Component& control, int forLanguage) const;
    static juce::String getHelpHeading (juce::Component& control);

    const juce::String& getHeading() const noexcept { return heading; }
    const juce::String& getText() const noexcept { return text; }
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    juce::TextButton& getBackKey() noexcept { return backKey; }
    juce::TextButton& getNextKey() noexcept { return nextKey; }
    juce::TextButton& getCloseKey() noexcept { return closeKey; }

    /** One tick of the 60 ms timer (public so that tests drive it directly). */
    void timerCallback() override;

    /** Handles Escape (without modifiers): ends the tour and help. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The bubble never holds the keyboard focus, so its owner hands it the
        keys that nothing else used: Escape while hover help or a tour is on
        turns both off (true); any other key, or Escape with both already off,
        is left to the owner (false). */
    bool handleUnusedKey (const juce::KeyPress& key);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Component& owner;
    const bool isPre;
    bool active = false;
    bool mouseIsDown = false;
    int language = 0;
    juce::Component::SafePointer<juce::Component> target, hovered, lastFocused;
    double hoverStartMs = 0.0;
    juce::String heading, text;
    juce::LookAndFeel_V4 look;
    juce::TextButton backKey, nextKey, closeKey;

    float getScale() const;
    juce::Component* findHelpTarget (juce::Component* c) const;
    void collectHelpTargets (juce::Component& parent, juce::Array<juce::Component*>& found) const;
    void noteHoveredControl (const juce::MouseEvent& event, bool showNow);
    void hideBubble();
    void stepTour (int delta);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlyingHelp)
};

/** The item of an options page's language box that shows a help language:
    1 for a value below 0, else min(language, 3) + 1. */
int helpLanguageItem (int language) noexcept;

/** Brings an editor's overlay and language box in line with the help state
    its processor keeps, without notifying anyone: the overlay's language and
    active state, the language box's item. */
void mirrorHelpState (FlyingHelp& help, juce::ComboBox& languageBox, int language, bool on);

/** Height and width of the help text laid out at a width and font height. */
juce::Rectangle<float> layoutHelpText (const juce::String& text, float width, float fontHeight, juce::TextLayout* layout = nullptr);
} // namespace velmor
