#pragma once

#include "velmor/common/processor_base.h"
#include "velmor/console/connection.h"
#include "velmor/pre/chain/pre_block_frame.h"
#include "velmor/pre/chain/pre_chain.h"
#include "velmor/pre/chain/pre_parameter_snapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

// The VELMOR PRE audio processor: the host interface of the channel strip.
//
// Beside what both plug-ins' processors share (velmor::ProcessorBase:
// parameters, console Connection, state chunks, the 33 ms timer), its timer
// serves the console link (connect and disconnect requests, Dod Uduv, the
// model link) and applies finished gain matches. The signal chain
// (velmor::pre::PreChain) and its block frame are its own: prepareToPlay
// prepares them and reports the chain's latency, processAudio fills a
// parameter snapshot and runs the frame, and the editor sees them only
// through the readings below.
class VelmorPreAudioProcessor : public velmor::ProcessorBase,
                                private velmor::pre::MixLinkSlot
{
public:
    VelmorPreAudioProcessor();
    ~VelmorPreAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "PRE"; }

    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override;

    double getTailLengthSeconds() const override { return 0.18; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The common block body of processBlock and processBlockBypassed.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

    //==============================================================================
    // The editor's view.

    // What the audio path last published: the meters' peaks (linear) and
    // the gain match's finished measurements.
    struct MeterReadings
    {
        float inputPeak = 0.0f, outputPeak = 0.0f;
        int gainMatchCount = 0;          // finished measurements since construction
        bool gainMatchSucceeded = false; // the last one gave a level (matched or limited)
        bool gainMatchLimited = false;   // the last one was held to the output range
    };
    MeterReadings getMeterReadings() const noexcept;

    // A circuit's model: its load state and, when it failed, why.
    velmor::ModelLoadState getModelState (velmor::Circuit circuit) const noexcept { return chain.getModelState (circuit); }
    juce::String getModelError (velmor::Circuit circuit) const { return chain.getModelError (circuit); }

    // Neural quality: 0 ECO, 1 NORMAL, 2 HIGH.
    int getRealtimeQuality() const;
    int getBounceQuality() const;

    // The "model" choice as an index 0..modelCount - 1 (a non-finite raw value reads as 0).
    int getModelIndex() const;

    //==============================================================================
    // The editor's commands.

    // A host-notified change of "model", published and passed on through the
    // model link.
    void setModelIndex (int index);

    // Joins a console (0 leaves every console) and files this instance under
    // it for Dod Uduv. Returns whether the console could be joined.
    bool selectConsole (std::uint64_t consoleId);

    // Dod Uduv for the whole console of this instance (nothing in console 0).
    void setMixLinkForConsole (bool on);
    bool isMixLinkActive() const;

    void applyFactoryPreset (int row);

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    friend struct velmor::AudioPathAccess;

    // The channel strip's audio path.
    velmor::pre::PreChain chain;
    velmor::pre::PreBlockFrame frame;

    double preparedSampleRate = 96000.0;
    int preparedBlockSize = 512;

    int mixLinkSlot = -1;
    int mixLinkGeneration = 0;

    // Audio thread: this instance's registry slot follows its "mixlink" switch
    // and the console the block adopted.
    bool linkInConsole (std::uint64_t consoleId) noexcept override;

    void runTimerSteps() override;
    void serveConsoleRequests();
    void writeParameter (const char* id, float plainValue);

    void writeConsoleState (juce::ValueTree& state) override;
    void restoreConsoleState (juce::ValueTree& tree) override;
    void prepareLoadedState (juce::ValueTree& tree) override;
    void stateLoaded() override;
    velmor::GainMatch& getGainMatch() noexcept override { return chain.getGainMatch(); }

    // The values readParameterSnapshot reads, found once.
    struct SnapshotValues
    {
        RawValue input, model, eco, headroom, texture, mix, output, alive, gainMatch, lowCut, lowCutSlope, lowCutFreq, lowCutEnabled, realtimeQuality, bounceQuality;
    };
    const SnapshotValues snapshotValues;

    // The parameter values of one block, from the tree's raw values.
    velmor::pre::PreParameterSnapshot readParameterSnapshot() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPreAudioProcessor)
};
