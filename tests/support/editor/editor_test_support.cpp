#include "support/editor/editor_test_support.h"

#include "kit/editor_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace juce
{
// JUCE's own message pump (Linux).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmor::testing
{
ConfigHomeScope::ConfigHomeScope()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmor-editor-test-XXXXXX").getFullPathName().toStdString();
    EXPECT_NE (::mkdtemp (pattern.data()), nullptr);
    folder = juce::File (pattern);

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
    properties.saveIfNeeded();
}

void deliverMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::Component* findComponent (juce::Component& root, const juce::String& name, const juce::String& caption)
{
    for (auto* child : root.getChildren())
    {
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

void clickNow (juce::Button& button)
{
    // juce::Button::triggerClick posts this command to itself; delivering it
    // directly runs the click at once.
    constexpr int buttonClickCommand = 0x2f3f4f99;
    static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);
}
} // namespace velmor::testing
