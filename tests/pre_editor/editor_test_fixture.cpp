#include "editor_test_fixture.h"

#include <cstdlib>

namespace juce
{
// JUCE's own message pump (Linux); the plug-in has no modal loops, so tests
// deliver pending messages through it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmor::testing
{
void EditorTest::SetUp()
{
    ConsoleTest::SetUp();
    juce::MessageManager::getInstance();

    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmor-editor-test-XXXXXX").getFullPathName().toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    configFolder = juce::File (pattern);

    if (const char* previous = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadConfigHome = true;
        previousConfigHome = previous;
    }
    ::setenv ("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);

    processor = std::make_unique<VelmorPreAudioProcessor>();
}

void EditorTest::TearDown()
{
    editor.reset();
    processor.reset();
    deliverMessages();

    if (hadConfigHome)
        ::setenv ("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    configFolder.deleteRecursively();
    ConsoleTest::TearDown();
}

std::unique_ptr<VelmorPreAudioProcessorEditor> EditorTest::openEditor()
{
    auto e = std::make_unique<VelmorPreAudioProcessorEditor> (*processor);
    e->clock = [this] { return now; };
    return e;
}

void EditorTest::tick (int count, double stepMs)
{
    for (int i = 0; i < count; ++i)
    {
        editor->timerCallback();
        now += stepMs;
    }
}

void EditorTest::deliverMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

float EditorTest::value (const char* id) const
{
    return processor->parameters.getRawParameterValue (id)->load();
}

void EditorTest::set (const char* id, float plainValue)
{
    auto* parameter = processor->parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::Component* EditorTest::find (const juce::String& name, const juce::String& caption) const
{
    std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& parent) -> juce::Component* {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
            {
                auto* button = dynamic_cast<juce::Button*> (child);
                if (caption.isEmpty() || (button != nullptr && button->getButtonText() == caption))
                    return child;
            }
            if (auto* found = search (*child))
                return found;
        }
        return nullptr;
    };
    return editor != nullptr ? search (*editor) : nullptr;
}

void clickNow (juce::Button& button)
{
    // juce::Button::triggerClick posts this command to itself; delivering it
    // directly runs the click at once.
    constexpr int buttonClickCommand = 0x2f3f4f99;
    static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);
}
} // namespace velmor::testing
