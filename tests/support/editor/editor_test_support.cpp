/*
 * Test helpers for JUCE editors: a global environment that keeps JUCE's GUI up for the whole run
 * and checks that no other thread outlives its shutdown, a scope that points XDG_CONFIG_HOME at a
 * fresh temporary folder, and helpers that deliver messages, search component trees, click buttons
 * and pass keys up the parent chain. expectClicksLandWhereDrawn ties the header layout to
 * hit-testing: headerDrawnAreas gives the rectangles the layout draws for five keys and the logo,
 * each sampled point inside one must reach its control, and no two clickable controls may take the
 * same point.
 */
#include "support/editor/editor_test_support.h"

#include "support/console/console_test_fixture.h"
#include "velmor/kit/services/editor_settings.h"
#include "velmor/kit/widgets/header_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace juce
{
// JUCE's own message pump (Linux).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmor::testing
{
namespace
{
// The names of this process's threads other than the calling one.
std::vector<std::string> otherThreadNames()
{
    std::vector<std::string> names;
    // gettid gives the calling thread's id, which names its folder under /proc/self/task; skipping
    // that folder leaves the other threads.
    const auto self = std::to_string (::gettid());
    // With an error code, a missing or unreadable /proc ends the loop at once instead of throwing.
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        if (task.path().filename() == self)
            continue;

        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        // comm holds the thread's name; a thread whose name could not be read is listed by its id.
        names.push_back (name.empty() ? task.path().filename().string() : name);
    }

    return names;
}

// JUCE's GUI for the whole test process, shut down after the last test and
// before main returns, as a host shuts a plug-in module's JUCE down before
// unloading it. JUCE's timer thread only starts when a test first delivers
// messages, often in the last fixture's tear-down; never stopped, it could
// still be starting while the process's static objects are destroyed (a
// loaded machine delays a new thread that long) and then walk JUCE's freed
// thread bookkeeping, a crash at exit after every test had passed. After the
// shutdown no thread of JUCE, of the plug-ins or of the tests may be left.
class GuiSessionEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }

    void TearDown() override
    {
        // Resetting the initialiser shuts JUCE down; only after that can no other thread be
        // expected.
        gui.reset();

        const bool alone = waitUntil ([] { return otherThreadNames().empty(); });
        std::string left;
        // The names are read again after the wait, so the message lists what is left at that
        // point.
        for (const auto& name : otherThreadNames())
            left += (left.empty() ? "" : ", ") + name;
        EXPECT_TRUE (alone) << "threads still running when the tests are done: " << left;
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Registered during static initialisation, so gtest runs SetUp before the first test and TearDown
// after the last; gtest takes ownership of the environment.
const auto* const guiSession = ::testing::AddGlobalTestEnvironment (new GuiSessionEnvironment());
} // namespace

ConfigHomeScope::ConfigHomeScope()
{
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so pattern then holds
    // the folder's real path.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmor-editor-test-XXXXXX").getFullPathName().toStdString();
    EXPECT_NE (::mkdtemp (pattern.data()), nullptr);
    folder = juce::File (pattern);

    // The previous value is kept, an empty one included, so the destructor can restore it, or
    // unset the variable when it was unset before.
    if (const char* value = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadPrevious = true;
        previous = value;
    }
    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

ConfigHomeScope::~ConfigHomeScope()
{
    if (hadPrevious)
        ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    folder.deleteRecursively();
}

void writeEditorSettings (const juce::String& applicationName, const char* size, const char* colour)
{
    juce::ApplicationProperties properties;
    properties.setStorageParameters (velmor::makeEditorSettingsOptions (applicationName));
    properties.getUserSettings()->setValue ("interfaceSize", size);
    properties.getUserSettings()->setValue ("colourSet", colour);
    // saveIfNeeded writes the settings file now, before the editor under test is made.
    properties.saveIfNeeded();
}

void deliverMessages()
{
    // Delivers until the system queue is empty, at most 10000 messages, so a source that keeps
    // posting cannot hang the test.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::Component* findComponent (juce::Component& root, const juce::String& name, const juce::String& caption)
{
    for (auto* child : root.getChildren())
    {
        // With an empty caption any component of that name matches; with a caption it must also be
        // a button showing that text. A child that does not match still has its own children
        // searched.
        if (child->getName() == name)
        {
            auto* button = dynamic_cast<juce::Button*> (child);
            if (caption.isEmpty() || (button != nullptr && button->getButtonText() == caption))
                return child;
        }
        if (auto* found = findComponent (*child, name, caption))
            return found;
    }
    return nullptr;
}

juce::Component* findComponentWithId (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findComponentWithId (*child, id))
            return found;
    }
    return nullptr;
}

void clickNow (juce::Button& button)
{
    // juce::Button::triggerClick posts this command to itself; delivering it
    // directly runs the click at once.
    constexpr int buttonClickCommand = 0x2f3f4f99;
    static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);
}
namespace
{
bool isControl (const juce::Component* c)
{
    return dynamic_cast<const juce::Slider*> (c) != nullptr || dynamic_cast<const juce::Button*> (c) != nullptr
        || dynamic_cast<const juce::ComboBox*> (c) != nullptr;
}

void collectClickable (juce::Component& parent, std::vector<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
    {
        // Hidden components are skipped together with their children, and so is the component
        // named Flying Help.
        if (! child->isVisible() || child->getName() == "Flying Help")
            continue;
        // A control's children are not searched: only the outermost slider, button or combo box is
        // collected.
        if (isControl (child))
            found.push_back (child);
        else
            collectClickable (*child, found);
    }
}
} // namespace

std::vector<juce::Component*> clickableControls (juce::Component& root)
{
    std::vector<juce::Component*> found;
    collectClickable (root, found);
    return found;
}

std::vector<DrawnArea> headerDrawnAreas (int editorWidth, const std::array<juce::Component*, 5>& keys, juce::Component& logo)
{
    const auto& header = velmor::getHeaderLayout (editorWidth);
    std::vector<DrawnArea> areas;
    for (int i = 0; i < 5; ++i)
        areas.push_back ({ keys[(size_t) i]->getName(), keys[(size_t) i], header.key (i).toFloat() });
    areas.push_back ({ "logo", &logo, header.logoArea().toFloat() });
    return areas;
}

juce::Rectangle<float> inscribedSquare (juce::Point<float> centre, float diameter)
{
    // The square inside a circle of this diameter has side d/√2: a diameter of 100 gives a side of
    // about 70.7.
    const float side = diameter / std::sqrt (2.0f);
    return juce::Rectangle<float> (side, side).withCentre (centre);
}

bool pressKeyAt (juce::Component& focused, const juce::KeyPress& key)
{
    // The key goes to the focused component and then to each parent in turn; true at the first one
    // that takes it.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

void expectEscapeEndsHelpAndTour (FlyingHelp& help, juce::Button& helpButton, const std::function<bool()>& followHelp,
                                  std::initializer_list<juce::Component*> focused)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    for (auto* component : focused)
    {
        SCOPED_TRACE (component->getName().toStdString());
        clickNow (helpButton);
        // ASSERT ends this helper for the remaining components when help did not start.
        ASSERT_TRUE (help.isActive());
        EXPECT_TRUE (pressKeyAt (*component, escape));
        EXPECT_FALSE (help.isActive());
        EXPECT_FALSE (followHelp());
        EXPECT_FALSE (helpButton.getToggleState());

        help.startTour();
        ASSERT_GE (help.tourStep, 0);
        EXPECT_TRUE (pressKeyAt (*component, escape));
        EXPECT_EQ (help.tourStep, -1);
        EXPECT_FALSE (help.isVisible());
    }
    // With help and tour ended, escape on the help button must find nothing to take it, so escape
    // is not swallowed when nothing is shown.
    EXPECT_FALSE (pressKeyAt (helpButton, escape));
}

bool answersAt (juce::Component& root, juce::Component& control, juce::Point<int> point)
{
    // Every component from the control up to root, root excluded, must be visible, contain the
    // point and accept it in hitTest.
    for (auto* c = &control; c != nullptr && c != &root; c = c->getParentComponent())
    {
        const auto local = c->getLocalPoint (&root, point);
        if (! c->isVisible() || ! c->getLocalBounds().contains (local) || ! c->hitTest (local.x, local.y))
            return false;
    }
    return true;
}

void expectClicksLandWhereDrawn (juce::Component& root, const std::vector<DrawnArea>& areas)
{
    for (const auto& drawn : areas)
    {
        ASSERT_NE (drawn.control, nullptr) << drawn.what;
        // Shrunk by 2 pixels on each side and clipped to root: an area from 10,10 to 40,30 is
        // sampled every 3 pixels from 12,12, below 38 across and 28 down.
        const auto inner = drawn.area.reduced (2.0f).getSmallestIntegerContainer().getIntersection (root.getLocalBounds());
        int wrong = 0;
        juce::String example;
        for (int y = inner.getY(); y < inner.getBottom(); y += 3)
            for (int x = inner.getX(); x < inner.getRight(); x += 3)
            {
                auto* hit = root.getComponentAt (juce::Point<int> (x, y));
                // A hit on a child of the control counts as the control.
                if (hit != drawn.control && ! drawn.control->isParentOf (hit))
                {
                    // Only the first wrong point is described; the count tells how many there
                    // were.
                    if (wrong++ == 0)
                        example << x << "," << y << " goes to " << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
                }
            }
        EXPECT_EQ (wrong, 0) << drawn.what << " drawn at " << drawn.area.toString() << ": " << example;
    }

    const auto controls = clickableControls (root);
    // Keyed by pair and filled with emplace, so each pair is reported once, at the first point
    // found where both take clicks.
    std::map<std::pair<juce::Component*, juce::Component*>, juce::Point<int>> overlaps;
    for (int y = 0; y < root.getHeight(); y += 3)
        for (int x = 0; x < root.getWidth(); x += 3)
        {
            juce::Component* first = nullptr;
            for (auto* c : controls)
                if (answersAt (root, *c, { x, y }))
                {
                    if (first == nullptr)
                        first = c;
                    else
                        overlaps.emplace (std::make_pair (first, c), juce::Point<int> (x, y));
                }
        }
    for (const auto& [pair, at] : overlaps)
        ADD_FAILURE() << pair.first->getName() << " (" << pair.first->getTitle() << ") and " << pair.second->getName() << " ("
                      << pair.second->getTitle() << ") both take clicks at " << at.toString();
}
} // namespace velmor::testing
