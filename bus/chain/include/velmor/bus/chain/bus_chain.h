#pragma once

// The mix bus's signal chain for one stereo sub-block: input analysis and
// bus activity, the console's load telemetry, the master-chain impulse
// response (Bus Drive), the transformer model (iron), the oversampled
// character shaper with console breathe, drive makeup, the glue compressor
// with its alive modulation, the sweet equaliser, the output stage with its
// meters and loudness, and the gain match.
//
// prepare() runs on the preparation thread with processing stopped and sizes
// everything the audio thread touches; processMixBus() then allocates nothing
// and takes no lock for sub-blocks of up to the prepared size.

#include "velmor/bus/chain/bus_activity.h"
#include "velmor/bus/chain/bus_chain_console.h"
#include "velmor/bus/chain/bus_control_ramps.h"
#include "velmor/bus/chain/bus_parameter_snapshot.h"
#include "velmor/bus/chain/transformer_stage.h"

#include "velmor/bus/bus_meter_readings.h"
#include "velmor/bus/character_section.h"
#include "velmor/bus/glue_compressor.h"
#include "velmor/bus/impulse_response_stage.h"
#include "velmor/bus/output_stage.h"
#include "velmor/bus/sweet_equaliser.h"

#include "velmor/common/gain_match.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace velmor::bus
{
class BusChain
{
public:
    BusChain();

    BusChain (const BusChain&) = delete;
    BusChain& operator= (const BusChain&) = delete;

    // Preparation thread, processing stopped: working rate (clamped to
    // 8000..768000 Hz), block size, channels, and the parameter values the
    // first block starts from. Loads the transformer model and the impulse
    // response.
    void prepare (double hostRate, int maximumBlock, int channels, const BusParameterSnapshot& parameters);

    // Audio thread: one two-channel piece in place that does not cross a
    // control-block boundary (getControlSamplesLeft). offset: where the piece
    // starts inside delayedDry, the frame's latency-aligned dry input.
    void processMixBus (const juce::dsp::AudioBlock<float>& view, int offset, const juce::AudioBuffer<float>& delayedDry,
                        const BusParameterSnapshot& parameters, const BusChainConsole& console) noexcept;

    // Audio thread, while the chain is not heard (fully bypassed or
    // ORIGINAL): the input meters read the live input, the output meters the
    // delayed dry signal that is heard.
    void updateBypassedMeters (const juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& delayedDry, int n) noexcept;

    // Audio thread, between blocks: what the chain counts in fixed steps
    // lines up with the host's timeline, position being the next sample's
    // place on it (the transport has started, or jumped while playing): the
    // 10 ms control blocks, the alive swing's phase, and the convolution's
    // blocks where they hold only silence.
    void alignToTimeline (std::int64_t position) noexcept;

    // Samples until the current 10 ms control block is complete.
    int getControlSamplesLeft() const noexcept { return activity.getControlBlockLength() - activity.getControlBlockPosition(); }

    // The latency reported to the host: the rounded sum of the model, the
    // impulse-response and the oversampler latency. Valid after prepare.
    int getLatencySamples() const noexcept { return reportedLatency; }
    float getModelLatency() const noexcept { return transformer.getLatency(); }
    float getImpulseLatency() const noexcept { return impulseResponse.getLatency(); }
    float getOversamplerLatency() const noexcept { return character.getLatency(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    bool isPrepared() const noexcept { return prepared; }

    BusMeterReadings& getMeterReadings() noexcept { return readings; }
    const BusMeterReadings& getMeterReadings() const noexcept { return readings; }
    GainMatch& getGainMatch() noexcept { return gainMatch; }
    OutputStage& getOutputStage() noexcept { return output; }
    TransformerStage& getTransformer() noexcept { return transformer; }
    const TransformerStage& getTransformer() const noexcept { return transformer; }
    const ImpulseResponseStage& getImpulseResponse() const noexcept { return impulseResponse; }
    const BusActivity& getActivity() const noexcept { return activity; }
    const CharacterSection& getCharacterSection() const noexcept { return character; }
    float getSmoothedCharacter() const noexcept { return controlRamps.getCharacter(); }

private:
    double sampleRate = 96000.0;
    int preparedBlockSize = 512;
    int preparedChannels = 2;
    int reportedLatency = 0;
    bool prepared = false;

    BusMeterReadings readings;
    BusControlRamps controlRamps;
    BusActivity activity;
    ImpulseResponseStage impulseResponse;
    TransformerStage transformer;
    CharacterSection character;
    GlueCompressor glue;
    SweetEqualiser sweet;
    OutputStage output { readings };
    GainMatch gainMatch;
    // Where the stages write their readings while the output is not heard.
    BusMeterReadings unheardReadings;
};
} // namespace velmor::bus
