#include "editor_test_fixture.h"

namespace velmor::testing
{
void EditorTest::SetUp()
{
    ConsoleTest::SetUp();
    juce::MessageManager::getInstance();
    configHome = std::make_unique<ConfigHomeScope>();
    configFolder = configHome->getFolder();
    processor = std::make_unique<VelmorPreAudioProcessor>();
}

void EditorTest::TearDown()
{
    editor.reset();
    processor.reset();
    deliverMessages();
    configHome.reset();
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

float EditorTest::value (const char* id) const
{
    return processor->getParameterState().getRawParameterValue (id)->load();
}

void EditorTest::set (const char* id, float plainValue)
{
    auto* parameter = processor->findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::Component* EditorTest::find (const juce::String& name, const juce::String& caption) const
{
    return editor != nullptr ? findComponent (*editor, name, caption) : nullptr;
}
} // namespace velmor::testing
