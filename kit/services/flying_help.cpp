/*
 * A help bubble laid over the owner editor. It receives every mouse event in the owner's tree and
 * finds the nearest slider, button or combo box at or above the component under the mouse. After a
 * hover delay, or at once on a press, drag or focus change, it sizes and places itself by that
 * control with a heading and wrapped text in the chosen language. A timer drives the delay, hiding
 * and tour steps, running while help is active or the four-step tour is on. During the tour the
 * bubble also shows BACK, NEXT and CLOSE keys and takes clicks for them; plain Escape ends both
 * tour and help.
 */
#include "velmor/kit/services/flying_help.h"

#include "velmor/kit/design/help_texts.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "../design/editor_controls.h"

namespace velmor
{
namespace
{
// Captions are indexed by the clamped help language, 0 to 3, so each array needs four entries.
const char* const backCaptions[] = { "BACK", "ZURÜCK", "RETOUR", "ATRÁS" };
const char* const nextCaptions[] = { "NEXT", "WEITER", "SUITE", "SIGUIENTE" };
const char* const closeCaptions[] = { "CLOSE", "SCHLIESSEN", "FERMER", "CERRAR" };

// Only sliders, buttons and combo boxes count as controls that can have help.
bool isHelpControl (const juce::Component* c)
{
    return dynamic_cast<const juce::Slider*> (c) != nullptr || dynamic_cast<const juce::Button*> (c) != nullptr
        || dynamic_cast<const juce::ComboBox*> (c) != nullptr;
}
} // namespace

// Lays the text out word-wrapped at the given width with an effectively unbounded height, and
// returns the union of its line bounds; empty text yields an empty rectangle. Passing a layout
// keeps the result for drawing.
juce::Rectangle<float> layoutHelpText (const juce::String& text, float width, float fontHeight, juce::TextLayout* layout)
{
    juce::AttributedString attributed;
    attributed.append (text, makeKitFont (0, fontHeight, juce::Font::plain), juce::Colour (PreBusColours::ivory));
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout local;
    auto& l = layout != nullptr ? *layout : local;
    l.createLayout (attributed, width, 10000000.0f);

    juce::Rectangle<float> bounds;
    for (int i = 0; i < l.getNumLines(); ++i)
        bounds = i == 0 ? l.getLine (i).getLineBounds() : bounds.getUnion (l.getLine (i).getLineBounds());
    return bounds;
}

FlyingHelp::FlyingHelp (juce::Component& ownerComponent, bool isChannelStrip)
    : owner (ownerComponent), isPre (isChannelStrip)
{
    setName ("Flying Help");
    getProperties().set ("velmorServiceOverlay", true);
    // Clicks pass through the bubble; setTourControlsVisible lets its keys take them during a
    // tour.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);

    mousePosition = [this] { return owner.getMouseXYRelative(); };
    // Listening to all nested children of the owner is what gives noteHoveredControl its events;
    // the destructor removes the listener.
    owner.addMouseListener (this, true);

    for (auto* key : { &backKey, &nextKey, &closeKey })
    {
        key->setLookAndFeel (&look);
        key->setWantsKeyboardFocus (false);
        addChildComponent (*key);
    }
    backKey.onClick = [this] { stepTour (-1); };
    nextKey.onClick = [this] { stepTour (1); };
    closeKey.onClick = [this] { endTour(); };

    // Sets the captions for language 0 without calling onLanguageChange.
    setLanguage (0, false);
}

FlyingHelp::~FlyingHelp()
{
    stopTimer();
    owner.removeMouseListener (this);
    for (auto* key : { &backKey, &nextKey, &closeKey })
        key->setLookAndFeel (nullptr);
}

float FlyingHelp::getScale() const
{
    // The scale follows the owner's width past designWidth and never drops below 1: an owner twice
    // designWidth wide doubles the bubble.
    return juce::jmax (1.0f, (float) owner.getWidth() / (float) designWidth);
}

void FlyingHelp::setActive (bool shouldBeActive, bool notify)
{
    active = shouldBeActive;

    // The timer keeps running while a tour is on, even with help switched off.
    if (active || tourStep >= 0)
        startTimer (timerIntervalMs);
    else
    {
        stopTimer();
        hideBubble();
    }

    if (notify && onActiveChange)
        onActiveChange (active);
}

void FlyingHelp::setLanguage (int newLanguage, bool notify)
{
    language = HelpLanguage::clamp (newLanguage);
    backKey.setButtonText (juce::String::fromUTF8 (backCaptions[language]));
    nextKey.setButtonText (juce::String::fromUTF8 (nextCaptions[language]));
    closeKey.setButtonText (juce::String::fromUTF8 (closeCaptions[language]));

    if (notify && onLanguageChange)
        onLanguageChange (language);

    // A shown bubble is rebuilt in the new language; clearing heading defeats the no-change early
    // return in showHelpFor.
    if (auto* current = target.getComponent())
    {
        // Force a rebuild of the texts in the new language.
        heading.clear();
        showHelpFor (current);
    }
    repaint();
}

void FlyingHelp::startTour()
{
    tourStep = 0;
    setTourControlsVisible (true);
    startTimer (timerIntervalMs);
    showTourStep();
}

void FlyingHelp::endTour()
{
    tourStep = -1;
    setTourControlsVisible (false);
    hideBubble();
    if (! active)
        stopTimer();
}

void FlyingHelp::stepTour (int delta)
{
    // Steps run 0 to 3: BACK at step 0 stays at 0, and NEXT from step 3 ends the tour.
    const int next = juce::jmax (0, tourStep + delta);
    if (next > 3)
    {
        endTour();
        return;
    }
    tourStep = next;
    showTourStep();
}

void FlyingHelp::showTourStep()
{
    if (tourStep < 0 || tourStep > 3)
        return;

    juce::Array<juce::Component*> controls;
    collectHelpTargets (owner, controls);

    // Each step finds its control by component name among the owner's help targets; a step whose
    // control is missing ends the tour.
    const juce::String wanted (getTourTargets (isPre)[(size_t) tourStep]);
    for (auto* control : controls)
    {
        if (control->getName() == wanted)
        {
            showHelpFor (control);
            return;
        }
    }
    endTour();
}

void FlyingHelp::setTourControlsVisible (bool visible)
{
    for (auto* key : { &backKey, &nextKey, &closeKey })
        key->setVisible (visible);
    setInterceptsMouseClicks (false, visible);
}

juce::String FlyingHelp::getHelpText (juce::Component& control, int forLanguage) const
{
    return velmor::getHelpText (control, forLanguage, isPre);
}

juce::String FlyingHelp::getHelpHeading (juce::Component& control)
{
    return velmor::getHelpHeading (control);
}

juce::Component* FlyingHelp::findHelpTarget (juce::Component* c) const
{
    // Rejects null, the bubble and its own keys, and anything outside the owner; otherwise walks
    // up the parents to the first control, stopping at the owner.
    if (c == nullptr || c == this || isParentOf (c) || ! owner.isParentOf (c))
        return nullptr;

    for (auto* p = c; p != nullptr && p != &owner; p = p->getParentComponent())
        if (isHelpControl (p))
            return p;

    return nullptr;
}

void FlyingHelp::collectHelpTargets (juce::Component& parent, juce::Array<juce::Component*>& found) const
{
    // Depth-first in child order, skipping the bubble and its keys.
    for (auto* child : parent.getChildren())
    {
        if (child == this)
            continue;
        if (isHelpControl (child))
            found.add (child);
        collectHelpTargets (*child, found);
    }
}

void FlyingHelp::hideBubble()
{
    setVisible (false);
    target = nullptr;
}

//==============================================================================
void FlyingHelp::mouseMove (const juce::MouseEvent& event)
{
    noteHoveredControl (event, false);
}

void FlyingHelp::mouseEnter (const juce::MouseEvent& event)
{
    noteHoveredControl (event, false);
}

void FlyingHelp::mouseDown (const juce::MouseEvent& event)
{
    mouseIsDown = true;
    noteHoveredControl (event, true);
}

void FlyingHelp::mouseDrag (const juce::MouseEvent& event)
{
    noteHoveredControl (event, true);
}

void FlyingHelp::mouseUp (const juce::MouseEvent&)
{
    mouseIsDown = false;
}

void FlyingHelp::noteHoveredControl (const juce::MouseEvent& event, bool showNow)
{
    // Hover tracking is off while help is inactive or a tour runs.
    if (! active || tourStep >= 0)
        return;

    auto* t = findHelpTarget (event.eventComponent);
    // hoverStartMs restarts only when the hovered control changes, so moving within one control
    // does not delay its bubble further.
    if (t != hovered.getComponent())
    {
        hovered = t;
        hoverStartMs = clock();
    }

    // A press or drag shows help at once unless isSuppressed says otherwise.
    if (showNow && t != nullptr && ! (isSuppressed && isSuppressed()))
        showHelpFor (t);
}

void FlyingHelp::timerCallback()
{
    // While suppressed the bubble is hidden but its target is kept.
    if (isSuppressed && isSuppressed())
    {
        setVisible (false);
        return;
    }

    if (tourStep >= 0)
    {
        // Each tick re-places the tour bubble on the current step's control, so it follows layout
        // changes.
        showTourStep();
        return;
    }

    auto* focused = focusedComponent ? focusedComponent() : nullptr;
    // Focus is polled; help shows for a newly focused control only on the tick where focus
    // changes.
    if (focused != lastFocused.getComponent())
    {
        lastFocused = focused;
        if (auto* t = findHelpTarget (focused))
            showHelpFor (t);
    }

    // While a mouse button is held the bubble stays as the press left it.
    if (mouseIsDown)
        return;

    auto* under = owner.getComponentAt (mousePosition());
    // The bubble hides only when the mouse is over no control and focus is not inside the owner.
    if (findHelpTarget (under) == nullptr && (focused == nullptr || ! owner.isParentOf (focused)))
    {
        hovered = nullptr;
        hideBubble();
        return;
    }

    // Hover help appears once a showing control has been hovered for hoverDelayMs.
    if (auto* h = hovered.getComponent(); h != nullptr && h->isShowing() && clock() - hoverStartMs >= hoverDelayMs)
    {
        showHelpFor (h);
        return;
    }

    // A target that stopped showing hides the bubble.
    if (auto* t = target.getComponent(); t != nullptr && ! t->isShowing())
        setVisible (false);
}

void FlyingHelp::showHelpFor (juce::Component* control)
{
    // Nothing shows while help is off unless a tour runs.
    if (control == nullptr || control == this || (! active && tourStep < 0))
        return;

    target = control;
    auto newHeading = getHelpHeading (*control);
    const auto newText = getHelpText (*control, language);

    if (tourStep >= 0)
        newHeading = juce::String (tourStep + 1) + " / 4  " + newHeading;

    const float s = getScale();
    // Text is measured at design size and the bubble scaled: text 50 units tall at scale 1.5 gives
    // (50 + 44) × 1.5 = 141 pixels, or (50 + 44 + 42) × 1.5 = 204 during a tour.
    const auto textHeight = layoutHelpText (newText, 360.0f, 14.0f).getHeight();
    const int width = juce::roundToInt (384.0f * s);
    const int height = juce::roundToInt ((textHeight + 44.0f + (tourStep >= 0 ? 42.0f : 0.0f)) * s);

    const auto area = owner.getLocalArea (control, control->getLocalBounds());
    int bx = area.getX() + area.getWidth() / 2 - width / 2;
    // Centred on the control and kept at least 6 pixels from both owner edges; a bubble wider than
    // the owner sits at x = 6.
    bx = bx <= 5 ? 6 : juce::jmin (bx, juce::jmax (6, owner.getWidth() - width - 6));

    // Placed 8 pixels above the control, below it when fewer than 6 pixels would remain at the
    // top, then pulled up to stay 6 pixels from the bottom.
    int by = area.getY() - height - 8;
    if (by < 6)
        by = area.getBottom() + 8;
    if (by + height > owner.getHeight() - 6)
        by = juce::jmax (6, owner.getHeight() - height - 6);

    const juce::Rectangle<int> bounds (bx, by, width, height);
    // Timer ticks call this repeatedly; unchanged bounds and texts skip the repaint.
    if (isVisible() && getBounds() == bounds && heading == newHeading && text == newText)
        return;

    heading = newHeading;
    text = newText;
    setBounds (bounds);
    setVisible (true);
    toFront (false);
    repaint();
}

bool FlyingHelp::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only Escape without shift, ctrl or alt ends help; anything else is passed on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    endTour();
    // active is set directly rather than through setActive, and the change is then reported
    // through onActiveChange.
    active = false;
    stopTimer();
    hideBubble();
    if (onActiveChange)
        onActiveChange (false);
    return true;
}

bool FlyingHelp::handleUnusedKey (const juce::KeyPress& key)
{
    // Keys reach the help only while it is active or touring.
    return (active || tourStep >= 0) && keyPressed (key);
}

void FlyingHelp::paint (juce::Graphics& g)
{
    const float s = getScale();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colour (PreBusColours::bubble));
    g.fillRoundedRectangle (bounds, 6.0f * s);
    g.setColour (juce::Colour (PreBusColours::copper));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f * s, 1.0f);

    // After the outline, drawing is in design units scaled by s, matching the sizes showHelpFor
    // measured.
    g.addTransform (juce::AffineTransform::scale (s));
    g.setColour (juce::Colour (PreBusColours::turquoise));
    g.setFont (makeKitFont (0, 14.0f, juce::Font::bold));
    g.drawFittedText (heading, 12, 8, 360, 22, juce::Justification::centredLeft, 1);

    juce::TextLayout layout;
    layoutHelpText (text, 360.0f, 14.0f, &layout);
    // Same width and font as the measurement in showHelpFor, so the drawn text fits the sized
    // bubble.
    layout.draw (g, { 12.0f, 34.0f, 360.0f, 160.0f });
}

void FlyingHelp::resized()
{
    const float s = getScale();
    const int keyHeight = juce::roundToInt (28.0f * s);
    const int keyWidth = juce::roundToInt (116.0f * s);
    // The keys sit 37 design units above the bottom, inside the 42 units showHelpFor adds during a
    // tour.
    const int top = getHeight() - juce::roundToInt (37.0f * s);

    int i = 0;
    // Keys are 116 units wide at x = 12, 134 and 256 design units.
    for (auto* key : { &backKey, &nextKey, &closeKey })
        key->setBounds (juce::roundToInt ((12.0f + 122.0f * (float) i++) * s), top, keyWidth, keyHeight);
}
int helpLanguageItem (int language) noexcept
{
    // Combo item ids are one-based; a negative language maps to item 1 and anything above 3 to
    // item 4.
    return language < 0 ? 1 : juce::jmin (language, 3) + 1;
}

void mirrorHelpState (FlyingHelp& help, juce::ComboBox& languageBox, int language, bool on)
{
    // Changes are applied without notify, so mirroring the processor's state does not write it
    // back.
    if (language != help.getLanguage())
        help.setLanguage (language, false);

    languageBox.setSelectedId (helpLanguageItem (language), juce::dontSendNotification);

    if (on != help.isActive())
        help.setActive (on, false);
}
} // namespace velmor
