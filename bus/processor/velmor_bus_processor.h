#pragma once

#include "bus/chain/bus_block_frame.h"
#include "bus/chain/bus_chain.h"
#include "bus/chain/bus_parameter_snapshot.h"

#include "common/host_call_guard.h"
#include "common/processor_base.h"
#include "console/connection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// The VELMOR BUS audio processor: the host interface of the mix bus.
//
// A mix bus is the centre of a console: it starts a console of its own when
// it is built, publishes the Pre Drive and alive amount its channel strips
// follow (the tone entry), reports its compare state and reads the strips'
// load telemetry. It owns the parameters, the console Connection and the
// 33 ms message-thread timer that runs the console maintenance and applies
// finished gain matches. The signal chain (velmor::bus::BusChain) and its
// block frame are separate objects: prepareToPlay prepares them and reports
// the chain's latency, processAudio fills a parameter snapshot and runs the
// frame.
//
// Threads: the timer body and the host's state, track-property and
// destruction calls never overlap (velmor::HostCallGuard); the audio thread
// takes no lock.
class VelmorBusAudioProcessor : public velmor::ProcessorBase,
                                public juce::Timer,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    VelmorBusAudioProcessor();
    ~VelmorBusAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "BUS"; }

    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override;

    double getTailLengthSeconds() const override { return 0.2; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    // "predrive" and "aliveamount" go to the console's tone entry.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // The common block body of processBlock and processBlockBypassed.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

    // Transformer-model quality: 0 ECO, 1 NORMAL, 2 HIGH.
    int getRealtimeQuality() const;
    int getBounceQuality() const;

    void applyFactoryPreset (int row);

    // Joins a console (0 leaves every console) and publishes the tone there.
    // Returns whether the console could be joined.
    bool selectConsole (std::uint64_t consoleId);

    std::uint64_t getCurrentConsoleId() const noexcept { return connection.getConsoleId(); }

    // The transformer model's load state and, when it failed, why.
    velmor::ModelLoadState getModelLoadState() const noexcept { return chain.getTransformer().getLoadState(); }
    juce::String getModelError() const { return chain.getTransformer().getLoadError(); }

    //==============================================================================
    // The mix bus's audio path. Declared before the results below, which are
    // the chain's own atomics.
    velmor::bus::BusChain chain;
    velmor::bus::BusBlockFrame frame;

    velmor::bus::BusMeterReadings& meterReadings = chain.getMeterReadings();

    // Help state, kept in state chunks.
    std::atomic<bool> followHelp { false };
    std::atomic<int> helpLanguage { 0 };

    velmor::console::Connection connection;
    juce::AudioProcessorValueTreeState parameters;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    velmor::HostCallGuard hostCalls;
    int timerTicks = 0;

    void runTimerSteps();
    void applyFinishedGainMatch();
    void publishTone();
    float rawValue (const char* id, float fallback) const { return ProcessorBase::rawValue (parameters, id, fallback); }

    // The parameter values of one block, from the tree's raw values.
    velmor::bus::BusParameterSnapshot readParameterSnapshot() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorBusAudioProcessor)
};
