#pragma once

#include "velmor/bus/editor/velmor_bus_editor.h"
#include "support/console/console_test_fixture.h"
#include "support/editor/editor_test_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmor::testing
{
// A mix bus's processor and editor on a private virtual display, with a
// console namespace, an application-data folder ($XDG_CONFIG_HOME) and a
// clock of the test's own, given to the editor when it opens. No message loop runs by itself: tests tick the
// editor's timer and deliver pending messages when they need them.
class BusEditorTest : public ConsoleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<VelmorBusAudioProcessorEditor> openEditor();

    // One tick of the editor's timer at the test clock, then `stepMs` later.
    void tick (int count = 1, double stepMs = 33.0);

    float value (const char* id) const;
    void set (const char* id, float plainValue);

    // The component of the editor with this name (and caption, for buttons).
    juce::Component* find (const juce::String& name, const juce::String& caption = {}) const;
    juce::Button& button (const juce::String& name, const juce::String& caption = {}) const;

    // The main page's knob k and character key i in the panel's order, and
    // the maker's logo, found by what they show.
    juce::Slider& knob (int k) const;
    juce::Button& characterKey (int i) const;
    juce::Button& logoKey() const;

    std::unique_ptr<VelmorBusAudioProcessor> processor;
    std::unique_ptr<VelmorBusAudioProcessorEditor> editor;
    double now = 1000.0; // far below the system clock the signature schedules its breaths by

private:
    std::unique_ptr<ConfigHomeScope> configHome;
};
} // namespace velmor::testing
