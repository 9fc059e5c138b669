#pragma once

#include "velmor/kit/services/flying_help.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <stdexcept>

#include <string>
#include <vector>

namespace velmor::testing
{
using velmor::FlyingHelp;

// A binary linking these helpers has one JUCE GUI session for all its tests
// (an environment of gtest's): JUCE is shut down after the last test, before
// the process exits, and the tear-down then fails when any thread is still
// running.

// An application-data folder ($XDG_CONFIG_HOME) of the test's own, for the
// editors' settings files and user presets; the previous value comes back
// when it goes.
class ConfigHomeScope
{
public:
    ConfigHomeScope();
    ~ConfigHomeScope();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    std::string previous;
    bool hadPrevious = false;
};

// Stored editor settings outside their ranges, and the window width and
// colour set an editor opened on them must show (held to their ranges;
// text that is no number reads as 0).
struct StoredSettingsCase
{
    const char* size;
    const char* colour;
    int width, colourSet;
};
inline constexpr StoredSettingsCase storedSettingsOutOfRange[] = { { "7", "9", 1760, 4 },
                                                                   { "-3", "-1", 1056, 0 },
                                                                   { "abc", "xyz", 1056, 0 } };

// Writes "interfaceSize" and "colourSet" into an editor's settings file.
void writeEditorSettings (const juce::String& applicationName, const char* size, const char* colour);

// Delivers every message already posted (async updates, modal callbacks)
// through JUCE's own message pump; the plug-ins run no modal loops.
void deliverMessages();

// The first component below root with this name (and caption, for buttons).
juce::Component* findComponent (juce::Component& root, const juce::String& name, const juce::String& caption = {});

// The first component below root with this component id.
juce::Component* findComponentWithId (juce::Component& root, const juce::String& id);

// The control below root a user finds by its name (and caption, for
// buttons) or by its component id, as its type. A missing control throws,
// which fails the test that asked for it.
template <typename Control>
Control& controlNamed (juce::Component& root, const juce::String& name, const juce::String& caption = {})
{
    if (auto* found = dynamic_cast<Control*> (findComponent (root, name, caption)))
        return *found;
    throw std::runtime_error (("no control named " + name + " " + caption).toStdString());
}

template <typename Control>
Control& controlWithId (juce::Component& root, const juce::String& id)
{
    if (auto* found = dynamic_cast<Control*> (findComponentWithId (root, id)))
        return *found;
    throw std::runtime_error (("no control with the id " + id).toStdString());
}

// The first component below root of this type (the one logo, the one page
// of a kind), as a user finds it.
template <typename ComponentType>
ComponentType* findFirstOfType (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
        if (auto* found = findFirstOfType<ComponentType> (*child))
            return found;
    }
    return nullptr;
}

// Clicks a button now, as a user's click does.
void clickNow (juce::Button& button);

// Where a control is drawn on an editor, in the editor's pixels.
struct DrawnArea
{
    juce::String what;
    juce::Component* control;
    juce::Rectangle<float> area;
};

// The controls a click can land on: visible sliders, buttons and combo boxes
// below root that lie in no other such control (the help bubble's own keys
// excluded).
std::vector<juce::Component*> clickableControls (juce::Component& root);

// Whether a control takes a click at a point of root, whatever lies above it:
// inside it and its parents, each of which answers the mouse there.
bool answersAt (juce::Component& root, juce::Component& control, juce::Point<int> point);

// The header's five keys (ALIVE, PRESET, DOD UDUV, OPTIONS, HELP in order)
// and the logo link where the shared header layout draws them.
std::vector<DrawnArea> headerDrawnAreas (int editorWidth, const std::array<juce::Component*, 5>& keys, juce::Component& logo);

// The square inside a round knob body.
juce::Rectangle<float> inscribedSquare (juce::Point<float> centre, float diameter);

// Delivers a key as a window does: to the component holding the focus, then
// up its parents until one uses it. True when one did.
bool pressKeyAt (juce::Component& focused, const juce::KeyPress& key);

// Hover help and the tour, switched on with HELP, end on an Escape pressed
// while each of the given components holds the focus (the overlay itself
// never does); with both off Escape is left to the host.
void expectEscapeEndsHelpAndTour (FlyingHelp& help, juce::Button& helpButton, const std::function<bool()>& followHelp,
                                  std::initializer_list<juce::Component*> focused);

// Each open window keeps its own copy of the settings file: a size chosen in
// one must not wipe the colour set chosen in another, and a window opened
// afterwards shows both. `open` makes an editor of the plug-in.
template <typename OpenEditor>
void expectTwoOpenEditorsKeepEachOthersSettings (OpenEditor open)
{
    {
        auto first = open();
        auto second = open();
        second->getOptionsPage()->onColourSetChange (3);
        first->getOptionsPage()->onWindowSizeChange (2);
    }
    auto reopened = open();
    EXPECT_EQ (reopened->getWidth(), 1760);
    EXPECT_EQ (reopened->getColourSet(), 3);
}

// Clicks land where the controls are drawn: every sampled point of each area
// (inset by 2 px from its edges) goes to its control or a child of it, and
// nowhere in the window do two clickable controls answer the same point.
// root must be visible (it need not be on the desktop).
void expectClicksLandWhereDrawn (juce::Component& root, const std::vector<DrawnArea>& areas);
} // namespace velmor::testing
