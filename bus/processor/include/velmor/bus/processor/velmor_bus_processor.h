#pragma once

#include "velmor/bus/chain/bus_block_frame.h"
#include "velmor/bus/chain/bus_chain.h"
#include "velmor/bus/chain/bus_parameter_snapshot.h"

#include "velmor/common/processor_base.h"
#include "velmor/console/connection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// The VELMOR BUS audio processor: the host interface of the mix bus.
//
// A mix bus is the centre of a console: it starts a console of its own when
// it is built, publishes the Pre Drive and alive amount its channel strips
// follow (the tone entry), reports its compare state and reads the strips'
// load telemetry. Beside what both plug-ins' processors share
// (velmor::ProcessorBase: parameters, console Connection, state chunks, the
// 33 ms timer with the console maintenance and finished gain matches), the
// signal chain (velmor::bus::BusChain) and its block frame are its own:
// prepareToPlay prepares them and reports the chain's latency, processAudio
// fills a parameter snapshot and runs the frame, and the editor sees them
// only through the readings below.
class VelmorBusAudioProcessor : public velmor::ProcessorBase,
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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // "predrive" and "aliveamount" go to the console's tone entry.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The common block body of processBlock and processBlockBypassed.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

    //==============================================================================
    // The editor's view.

    // The meters, loudness and image readings and the gain match's finished
    // measurements, as the audio path last published them.
    const velmor::bus::BusMeterReadings& getMeterReadings() const noexcept { return chain.getMeterReadings(); }
    int getGainMatchCount() noexcept { return chain.getGainMatch().count.load(); }
    bool didLastGainMatchSucceed() noexcept { return chain.getGainMatch().succeeded.load(); }
    bool wasLastGainMatchLimited() noexcept { return chain.getGainMatch().lastWasLimited(); }

    // Transformer-model quality: 0 ECO, 1 NORMAL, 2 HIGH.
    int getRealtimeQuality() const;
    int getBounceQuality() const;

    // The transformer model's load state and, when it failed, why.
    velmor::ModelLoadState getModelLoadState() const noexcept { return chain.getTransformer().getLoadState(); }
    juce::String getModelError() const { return chain.getTransformer().getLoadError(); }

    //==============================================================================
    // The editor's commands.

    void applyFactoryPreset (int row);

    // Joins a console (0 leaves every console) and publishes the tone there.
    // Returns whether the console could be joined.
    bool selectConsole (std::uint64_t consoleId);

    // Clears MAX PEAK and the loudness history (the audio thread does it at
    // its next block).
    void resetMeters();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    friend struct velmor::AudioPathAccess;

    // The mix bus's audio path.
    velmor::bus::BusChain chain;
    velmor::bus::BusBlockFrame frame;

    void runTimerSteps() override;
    void publishTone();

    void writeConsoleState (juce::ValueTree& state) override;
    void restoreConsoleState (juce::ValueTree& tree) override;
    void prepareLoadedState (juce::ValueTree& tree) override;
    void stateLoaded() override;
    velmor::GainMatch& getGainMatch() noexcept override { return chain.getGainMatch(); }

    // The values readParameterSnapshot reads, found once.
    struct SnapshotValues
    {
        RawValue drive, load, iron, glue, output, character, alive, gainMatch, mixLink, sweet, breathe, busAliveAmount, sweetAmount, realtimeQuality, bounceQuality;
    };
    const SnapshotValues snapshotValues;

    // The parameter values of one block, from the tree's raw values.
    velmor::bus::BusParameterSnapshot readParameterSnapshot() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorBusAudioProcessor)
};
