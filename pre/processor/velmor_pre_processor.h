#pragma once

#include "common/host_call_guard.h"
#include "common/processor_base.h"
#include "console/connection.h"
#include "pre/chain/pre_block_frame.h"
#include "pre/chain/pre_chain.h"
#include "pre/chain/pre_parameter_snapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

// The VELMOR PRE audio processor: the host interface of the channel strip.
//
// It owns the parameters, the console Connection and the 33 ms message-thread
// timer that serves the console link (connect and disconnect requests, Dod
// Uduv, the model link, maintenance) and applies finished gain matches. The
// signal chain (velmor::pre::PreChain) and its block frame are separate
// objects: prepareToPlay prepares them and reports the chain's latency,
// processAudio fills a parameter snapshot and runs the frame.
//
// Threads: the timer body and the host's state, track-property and
// destruction calls never overlap (velmor::HostCallGuard); the audio thread
// takes no lock.
class VelmorPreAudioProcessor : public velmor::ProcessorBase,
                                public juce::Timer,
                                private velmor::pre::DodUduvSlot
{
public:
    VelmorPreAudioProcessor();
    ~VelmorPreAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "PRE"; }

    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override;

    double getTailLengthSeconds() const override { return 0.18; }


    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // The common block body of processBlock and processBlockBypassed.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

    // Neural quality: 0 ECO, 1 NORMAL, 2 HIGH.
    int getRealtimeQuality() const;
    int getBounceQuality() const;

    // The "model" choice as an index 0..7 (a non-finite raw value reads as 0).
    int getModelIndex() const;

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

    std::uint64_t getCurrentConsoleId() const noexcept { return connection.getConsoleId(); }

    //==============================================================================
    // The channel strip's audio path. Declared before the gain-match results
    // below, which are the chain's own atomics.
    velmor::pre::PreChain chain;
    velmor::pre::PreBlockFrame frame;

    // Results the audio path publishes (gain match) and the editor reads.
    std::atomic<int>& gainMatchCount = chain.getGainMatch().count;
    std::atomic<bool>& gainMatchSucceeded = chain.getGainMatch().succeeded;

    // Help state, kept in state chunks.
    std::atomic<bool> followHelp { false };
    std::atomic<int> helpLanguage { 0 };

    // A finished gain match waiting for the timer: the audio path sets
    // gainMatchResultDb, then gainMatchSuccess and gainMatchDone; the timer
    // consumes both flags by exchange. A state load raises
    // gainMatchResetRequested for the audio path to clear its measurement.
    std::atomic<bool>& gainMatchResetRequested = chain.getGainMatch().resetRequested;
    std::atomic<float>& gainMatchResultDb = chain.getGainMatch().resultDb;
    std::atomic<bool>& gainMatchSuccess = chain.getGainMatch().success;
    std::atomic<bool>& gainMatchDone = chain.getGainMatch().done;

    velmor::console::Connection connection;
    juce::AudioProcessorValueTreeState parameters;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    // Keeps the timer body apart from the host's state, track-property and
    // destruction calls.
    velmor::HostCallGuard hostCalls;

    int timerTicks = 0;


    double preparedSampleRate = 96000.0;
    int preparedBlockSize = 512;

    int mixLinkSlot = -1;
    int mixLinkGeneration = 0;

    // Audio thread: this instance's registry slot follows its "mixlink" switch
    // and the console the block adopted.
    bool linkInConsole (std::uint64_t consoleId) noexcept override;

    void runTimerSteps();
    void serveConsoleRequests();
    void applyFinishedGainMatch();
    void writeParameter (const char* id, float plainValue);
    void reportNonParameterStateChange();
    float rawValue (const char* id, float fallback) const { return ProcessorBase::rawValue (parameters, id, fallback); }

    // The parameter values of one block, from the tree's raw values.
    velmor::pre::PreParameterSnapshot readParameterSnapshot() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPreAudioProcessor)
};
