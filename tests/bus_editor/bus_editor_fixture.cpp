/*
 * Sets up and drives a bus plugin editor for tests on top of the console fixture. SetUp makes the
 * message manager, a config-home scope and the processor; openEditor builds an editor whose clock
 * reads the fixture's now, which tick advances after each timer callback. Lookups by name and
 * caption record a failed expectation and hand back a shared static placeholder, so a test keeps
 * running.
 */
#include "bus_editor_fixture.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/web_link.h"

#include <gtest/gtest.h>
#include <limits>

namespace velmor::testing
{
void BusEditorTest::SetUp()
{
    ConsoleTest::SetUp();
    juce::MessageManager::getInstance();
    configHome = std::make_unique<ConfigHomeScope>();
    processor = std::make_unique<VelmorBusAudioProcessor>();
}

void BusEditorTest::TearDown()
{
    // Editor first, since it was built on *processor. Messages posted while both are destroyed are
    // delivered before the config-home scope goes.
    editor.reset();
    processor.reset();
    deliverMessages();
    configHome.reset();
    ConsoleTest::TearDown();
}

std::unique_ptr<VelmorBusAudioProcessorEditor> BusEditorTest::openEditor()
{
    // The clock lambda reads now through this on every call, so the editor sees each tick's time.
    return std::make_unique<VelmorBusAudioProcessorEditor> (*processor, [this] { return now; });
}

void BusEditorTest::tick (int count, double stepMs)
{
    for (int i = 0; i < count; ++i)
    {
        editor->timerCallback();
        now += stepMs;
    }
}

float BusEditorTest::value (const char* id) const
{
    return processor->getParameterValue (id, std::numeric_limits<float>::quiet_NaN());
}

void BusEditorTest::set (const char* id, float plainValue)
{
    auto* parameter = processor->findParameter (id);
    // Tests pass plain values; the host-notifying setter takes the normalised one.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::Component* BusEditorTest::find (const juce::String& name, const juce::String& caption) const
{
    return editor != nullptr ? findComponent (*editor, name, caption) : nullptr;
}

juce::Button& BusEditorTest::button (const juce::String& name, const juce::String& caption) const
{
    auto* b = dynamic_cast<juce::Button*> (find (name, caption));
    EXPECT_NE (b, nullptr) << name << " " << caption;
    static juce::TextButton missing;
    return b != nullptr ? *b : missing;
}

juce::Slider& BusEditorTest::knob (int k) const
{
    const juce::String name (velmor::design::bus::knobCaptions[(size_t) k]);
    auto* slider = dynamic_cast<juce::Slider*> (find (name));
    EXPECT_NE (slider, nullptr) << name;
    static juce::Slider missing;
    return slider != nullptr ? *slider : missing;
}

juce::Button& BusEditorTest::characterKey (int i) const
{
    return button ("CHARACTER", velmor::design::bus::selectorCaptions[(size_t) i]);
}

juce::Button& BusEditorTest::logoKey() const
{
    auto* logo = editor != nullptr ? findFirstOfType<velmor::LogoLinkButton> (*editor) : nullptr;
    EXPECT_NE (logo, nullptr);
    static juce::TextButton missing;
    return logo != nullptr ? static_cast<juce::Button&> (*logo) : missing;
}
} // namespace velmor::testing
