#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

namespace velmor
{
// What both plug-ins' processors answer alike: 32-bit audio only, through one
// block body for processed and host-bypassed blocks; no MIDI; one program
// without a name.
class ProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { processAudio (buffer, midi, false); }
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processAudio (buffer, midi, true);
    }
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // The common block body of processBlock and processBlockBypassed.
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) = 0;

    // The editor lives in a library of its own, built on the processor's;
    // the plug-in module hands its maker over when it creates the processor.
    // Without one (processor-only tests) hosts show their generic controls.
    using EditorFactory = std::function<juce::AudioProcessorEditor*()>;
    void setEditorFactory (EditorFactory factory) { editorFactory = std::move (factory); }

    juce::AudioProcessorEditor* createEditor() override { return editorFactory != nullptr ? editorFactory() : nullptr; }
    bool hasEditor() const override { return editorFactory != nullptr; }

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // Presets are the plug-in's own menu; hosts see one program, which must
    // still carry a name.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

private:
    EditorFactory editorFactory;

protected:
    // A parameter's raw (plain) value; fallback for an unknown id or a
    // value that is not finite.
    static float rawValue (const juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
    {
        const auto* value = tree.getRawParameterValue (id);

        if (value == nullptr)
            return fallback;

        const float v = value->load();
        return std::isfinite (v) ? v : fallback;
    }
};
} // namespace velmor
