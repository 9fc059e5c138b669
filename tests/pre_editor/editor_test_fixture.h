#pragma once

#include "support/console/console_test_fixture.h"
#include "velmor/pre/editor/velmor_pre_editor.h"
#include "support/editor/editor_test_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace velmor::testing
{
// A channel strip's processor and editor on a private virtual display, with
// a console namespace, an application-data folder ($XDG_CONFIG_HOME), and a
// clock and commands of the test's own, given to the editor when it opens:
// the commands ask the processor unless a test sets an answer of its own. No message loop runs by itself: tests tick the
// editor's timer and deliver pending messages when they need them.
class EditorTest : public ConsoleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<VelmorPreAudioProcessorEditor> openEditor();

    // One tick of the editor's timer at the test clock, then `stepMs` later.
    void tick (int count = 1, double stepMs = 33.0);

    float value (const char* id) const;
    void set (const char* id, float plainValue);

    // The component of the editor with this name (and caption, for buttons).
    juce::Component* find (const juce::String& name, const juce::String& caption = {}) const;

    // The editor's controls as a user finds them, by what they show: a
    // button by its name (and caption), the four knobs in the panel's order
    // (INPUT, OUTPUT, HEADROOM, TEXTURE), a circuit key by its "model" choice
    // index, a slope key (6, 12, BES), the MIX and LOW CUT FREQUENCY sliders,
    // the preset menu, the console status line and the maker's logo.
    juce::Button& button (const juce::String& name, const juce::String& caption = {}) const;
    velmor::DrawnAreaSlider& knob (int k) const;
    juce::Button& circuitKey (int choice) const;
    juce::Button& slopeKey (int k) const;
    velmor::DrawnAreaSlider& mixSlider() const;
    velmor::InitSlider& lowCutSlider() const;
    juce::ComboBox& presetMenu() const;
    juce::Label& consoleStatus() const;
    juce::Button& logoKey() const;

    juce::File configFolder;
    std::unique_ptr<VelmorPreAudioProcessor> processor;
    std::unique_ptr<VelmorPreAudioProcessorEditor> editor;
    double now = 1000.0; // far below the system clock the signature schedules its breaths by

    // Answers the editor gets in place of the processor's, while set.
    std::function<juce::String (velmor::Circuit)> circuitProblem;
    std::function<bool (std::uint64_t consoleId)> joinConsole;

private:
    class Commands;
    std::unique_ptr<ConfigHomeScope> configHome;
};
} // namespace velmor::testing
