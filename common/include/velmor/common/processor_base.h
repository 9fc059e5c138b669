#pragma once

#include "velmor/common/gain_match.h"
#include "velmor/common/host_call_guard.h"
#include "velmor/common/state_chunk.h"
#include "velmor/common/timeline_anchor.h"
#include "velmor/console/connection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace velmor
{
// Tests' and benchmarks' way into a processor's audio path, in
// common/test_hooks/audio_path_access.h.
struct AudioPathAccess;

// What both plug-ins' processors have and answer alike.
//
// To the host: 32-bit audio only, through one block body for processed and
// host-bypassed blocks; no MIDI; one program; state chunks (the parameter
// tree as JUCE binary XML with the help and console state as root
// properties); the track name handed to the console link.
//
// To the editor, a small view and named commands: parameter values and
// writes by id, the help state, the console joined. Everything the audio
// path publishes the plug-in reads out through its own view.
//
// Inside: the parameters, the console Connection and the 33 ms
// message-thread timer, whose body and the host's state, track-property and
// destruction calls never overlap (HostCallGuard); the audio thread takes no
// lock.
class ProcessorBase : public juce::AudioProcessor,
                      public juce::Timer
{
public:
    // What sets one plug-in's state chunks apart.
    struct StateIdentity
    {
        const char* rootType;     // the chunk's root element and the parameter tree's type
        const char* gainMatchId;  // the gain-match switch, never restored on
        const char* outputId;     // where a finished gain match is applied
    };

    ProcessorBase (const BusesProperties& buses, StateIdentity identity,
                   juce::AudioProcessorValueTreeState::ParameterLayout layout, bool isMixBus);
    ~ProcessorBase() override;

    //==============================================================================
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

    void getStateInformation (juce::MemoryBlock& destination) final;
    void setStateInformation (const void* data, int sizeInBytes) final;
    void updateTrackProperties (const TrackProperties& properties) final;
    void timerCallback() final;

    //==============================================================================
    // The editor's view and commands.

    // A parameter's plain value; fallback for an unknown id or a value that
    // is not finite.
    float getParameterValue (const juce::String& id, float fallback = 0.0f) const;

    // A host-notified write of a plain value (snapped to the range); nothing
    // for an unknown id, the default for a non-finite value.
    void setParameterValue (const juce::String& id, float plainValue);

    // A parameter as hosts see it, by id; null for an unknown id.
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    // The parameter tree, for what binds to it as a whole: the editor's
    // control attachments and the user preset store.
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return parameters; }

    // Hover help on and its language (0 English .. 3 Spanish), kept in state
    // chunks.
    HelpState getHelpState() const noexcept { return { followHelp.load(), helpLanguage.load() }; }
    void setFollowHelp (bool on) noexcept { followHelp.store (on); }
    void setHelpLanguage (int language) noexcept { helpLanguage.store (language); }

    // The console this instance belongs to (0: none).
    std::uint64_t getCurrentConsoleId() const noexcept { return connection.getConsoleId(); }

    // The console link itself, for the editor pieces that show and choose
    // consoles (console chooser, console names, connect panel, compare strip).
    console::Connection& getConnection() noexcept { return connection; }
    const console::Connection& getConnection() const noexcept { return connection; }

    // Runs the console link's maintenance now (the editor's timer does it as
    // often as it polls).
    void maintainConsole() { connection.maintain(); }

protected:
    // A parameter's raw (plain) value; fallback for an unknown id or a
    // value that is not finite.
    float rawValue (const char* id, float fallback) const;

    // One parameter's raw value, found by name once: what the audio thread
    // reads every block, without searching the tree's table of names.
    class RawValue
    {
    public:
        RawValue (const juce::AudioProcessorValueTreeState& tree, const char* id) : value (tree.getRawParameterValue (id)) {}

        // Fallback for an unknown id or a value that is not finite.
        float get (float fallback) const noexcept
        {
            if (value == nullptr)
                return fallback;

            const float v = value->load();
            return std::isfinite (v) ? v : fallback;
        }

    private:
        const std::atomic<float>* value;
    };

    void reportNonParameterStateChange();

    // The timer's body, under the host-call guard.
    virtual void runTimerSteps() = 0;

    // Every 30th tick, about once a second: the console link's maintenance.
    void maintainConsoleOnItsTick();

    // A finished gain match waiting for the timer: the audio path sets the
    // result, then success and done; the timer consumes both flags. A
    // measurement that ends without a result only switches Gain Match off.
    void applyFinishedGainMatch();

    // The chunk's console properties, written and read (and removed from the
    // tree) by the plug-in.
    virtual void writeConsoleState (juce::ValueTree& state) = 0;
    virtual void restoreConsoleState (juce::ValueTree& tree) = 0;

    // The repairs and migrations of a loaded tree before the parameters
    // take it, and what follows once they have.
    virtual void prepareLoadedState (juce::ValueTree& tree) = 0;
    virtual void stateLoaded() = 0;

    // The gain match of the plug-in's audio path.
    virtual GainMatch& getGainMatch() noexcept = 0;

    // The end of the plug-in's constructor: the timer may run from now on
    // (on Linux, JUCE may run it on a thread of its own while the host's
    // thread is still constructing).
    void startProcessorTimer();

    // Destructor: stops the timer and waits for a callback under way, before
    // anything it touches goes.
    void stopTimerForGood();

    // Audio thread, at the start of each host block: the timeline position
    // the chain must line its fixed intervals up with now, if any.
    std::optional<std::int64_t> followTimeline (int numSamples) noexcept { return timeline.follow (getPlayHead(), numSamples); }

    // Preparation: the next playing block starts the transport afresh.
    void resetTimeline() noexcept { timeline.reset(); }

    const StateIdentity identity;
    console::Connection connection;
    juce::AudioProcessorValueTreeState parameters;
    HostCallGuard hostCalls;
    int timerTicks = 0;

private:
    EditorFactory editorFactory;
    TimelineAnchor timeline;

    std::atomic<bool> followHelp { false };
    std::atomic<int> helpLanguage { 0 };
};
} // namespace velmor
