/*
 * Builds the editor fixture. SetUp gives each test its own config home and a fresh processor.
 * openEditor hands every editor the test clock `now` and a Commands object, and tick drives the
 * editor's timer by hand while moving that clock forward. Commands answers the two overridable
 * questions from the test's std::function members when they are set, and from the processor-backed
 * defaults otherwise. The control lookups find parts of the open editor by name, caption or id.
 * TearDown destroys the editor before the processor and removes the config home last.
 */
#include "editor_test_fixture.h"

#include "velmor/common/circuits.h"
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/web_link.h"

#include <limits>

namespace velmor::testing
{
class EditorTest::Commands : public PreEditorCommands
{
public:
    explicit Commands (EditorTest& t) : PreEditorCommands (*t.processor), test (t) {}

    juce::String circuitProblem (velmor::Circuit circuit) const override
    {
        // The hook is read at each call, so a test can set or clear it even after the editor has
        // opened.
        return test.circuitProblem != nullptr ? test.circuitProblem (circuit) : PreEditorCommands::circuitProblem (circuit);
    }

    bool joinConsole (std::uint64_t consoleId) override
    {
        return test.joinConsole != nullptr ? test.joinConsole (consoleId) : PreEditorCommands::joinConsole (consoleId);
    }

private:
    EditorTest& test;
};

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
    // The editor goes first because it holds a reference to the processor. Pending messages are
    // then delivered while the config home still exists.
    editor.reset();
    processor.reset();
    deliverMessages();
    configHome.reset();
    ConsoleTest::TearDown();
}

std::unique_ptr<VelmorPreAudioProcessorEditor> EditorTest::openEditor()
{
    // The lambda captures `this`, so the editor reads `now` live and sees every advance that tick
    // makes.
    return std::make_unique<VelmorPreAudioProcessorEditor> (*processor, [this] { return now; },
                                                            std::make_unique<Commands> (*this));
}

void EditorTest::tick (int count, double stepMs)
{
    for (int i = 0; i < count; ++i)
    {
        // The callback is called directly, then the clock moves on. For example, tick(3) from
        // now=1000 runs callbacks at 1000, 1033 and 1066 and leaves now at 1099.
        editor->timerCallback();
        now += stepMs;
    }
}

float EditorTest::value (const char* id) const
{
    // NaN is the fallback, so an unknown id fails every comparison rather than looking like a real
    // value.
    return processor->getParameterValue (id, std::numeric_limits<float>::quiet_NaN());
}

void EditorTest::set (const char* id, float plainValue)
{
    auto* parameter = processor->findParameter (id);
    // setValueNotifyingHost takes a normalised value, so the plain value is converted to the 0..1
    // range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::Component* EditorTest::find (const juce::String& name, const juce::String& caption) const
{
    return editor != nullptr ? findComponent (*editor, name, caption) : nullptr;
}

juce::Button& EditorTest::button (const juce::String& name, const juce::String& caption) const
{
    return controlNamed<juce::Button> (*editor, name, caption);
}

velmor::DrawnAreaSlider& EditorTest::knob (int k) const
{
    // k is cast straight to an index into knobCaptions, so it must lie within the four knobs.
    return controlNamed<velmor::DrawnAreaSlider> (*editor, velmor::design::pre::knobCaptions[(size_t) k]);
}

juce::Button& EditorTest::circuitKey (int choice) const
{
    return button ("CIRCUIT", velmor::definitionOf (velmor::circuitOfChoice (choice)).caption);
}

juce::Button& EditorTest::slopeKey (int k) const
{
    return button ("SLOPE", velmor::design::pre::slopeCaptions[(size_t) k]);
}

velmor::DrawnAreaSlider& EditorTest::mixSlider() const
{
    return controlNamed<velmor::DrawnAreaSlider> (*editor, "MIX");
}

velmor::InitSlider& EditorTest::lowCutSlider() const
{
    return controlNamed<velmor::InitSlider> (*editor, "LOW CUT FREQUENCY");
}

juce::ComboBox& EditorTest::presetMenu() const
{
    return controlNamed<juce::ComboBox> (*editor, "HEADER PRESET");
}

juce::Label& EditorTest::consoleStatus() const
{
    return controlWithId<juce::Label> (*editor, "consoleStatus");
}

juce::Button& EditorTest::logoKey() const
{
    if (auto* logo = findFirstOfType<velmor::LogoLinkButton> (*editor))
        return *logo;
    throw std::runtime_error ("no logo on the editor");
}
} // namespace velmor::testing
