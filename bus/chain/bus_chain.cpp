/*
 * The mix bus's signal chain. prepare sizes every stage and sums their latencies. processMixBus
 * takes one sub-block through the impulse response, transformer, character, drive make-up, glue
 * and sweet stages in that order, then through the output stage and gain match only when heard.
 * Control values come from ramps advanced by each sub-block's length, and the input is measured
 * before any stage changes it. Nothing processes or aligns until prepare has finished.
 */
#include "velmor/bus/chain/bus_chain.h"

#include "velmor/bus/chain/console_load.h"
#include "velmor/bus/chain/drive_make_up.h"
#include "velmor/common/sample_rate.h"
#include "velmor/resources/bus_resources.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
BusChain::BusChain() = default;

void BusChain::prepare (double hostRate, int maximumBlock, int channels, const BusParameterSnapshot& parameters)
{
    // Processing and alignment check this flag, so they stay inert until every stage below is
    // prepared.
    prepared = false;
    preparedBlockSize = std::max (1, maximumBlock);
    sampleRate = clampSampleRate (hostRate);
    preparedChannels = std::max (1, channels);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (preparedChannels) };
    character.prepare (spec);
    transformer.prepare (spec);

    const auto response = resources::busImpulseResponse();
    // A negative size counts as an empty response.
    impulseResponse.prepare (spec, response.data, static_cast<size_t> (std::max (0, response.size)));

    // The stages' latencies are summed and rounded to the nearest whole sample.
    reportedLatency = static_cast<int> (
        std::nearbyint (transformer.getLatency() + impulseResponse.getLatency() + character.getLatency()));

    // Percent parameters become 0 to 1 here and in setTargets, setGlueTarget and the glue prepare.
    sweet.prepare (spec, parameters.sweetAmount * 0.01f, parameters.sweetOn());
    controlRamps.prepare (sampleRate, parameters);

    activity.prepare (spec);
    glue.prepare (spec, parameters.glue * 0.01f);

    output.prepare (spec, parameters.outputDb);
    // The gain match is bounded by the output parameter's range.
    gainMatch.prepare (spec, ranges::output.minimum, ranges::output.maximum);
    prepared = true;
}

void BusChain::alignToTimeline (std::int64_t position) noexcept
{
    if (! prepared)
        return;

    activity.alignTo (position);
    impulseResponse.alignTo (position);
    glue.alignTo (position);
}

void BusChain::updateBypassedMeters (const juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& delayedDry, int n) noexcept
{
    // Only stereo views with samples update the bypassed meters.
    if (! prepared || view.getNumChannels() != 2 || n <= 0)
        return;

    output.updateBypassedMeters (juce::dsp::AudioBlock<const float> (view.getArrayOfReadPointers(), 2, static_cast<size_t> (n)),
                                 delayedDry, n);
}

void BusChain::processMixBus (const juce::dsp::AudioBlock<float>& view, int offset, const juce::AudioBuffer<float>& delayedDry,
                              const BusParameterSnapshot& parameters, const BusChainConsole& console) noexcept
{
    const int n = static_cast<int> (view.getNumSamples());

    // At least two channels are required; any beyond the first two are ignored.
    if (! prepared || view.getNumChannels() < 2 || n <= 0)
        return;

    // The ramps advance by this chunk's length, so each chunk gets one call.
    const auto controls = controlRamps.next (parameters, n);
    glue.setGlueTarget (parameters.glue * 0.01f);
    sweet.setTargets (parameters.sweetAmount * 0.01f, parameters.sweetOn());

    // Unheard (fully dry), the block frame keeps the meters and the gain
    // match; the stages still run so the sound is current when heard again.
    if (console.heard)
        gainMatch.arm (parameters.gainMatch);
    // Unheard, the stages write to a separate set of readings, leaving the meters the frame keeps
    // untouched.
    auto& meterReadings = console.heard ? readings : unheardReadings;

    // Measured before the stages, so the output stage later compares against the true input energy
    // and peaks.
    const auto input = activity.analyse (view);
    const float effectiveLoad = activity.effectiveLoad (controls.load);
    meterReadings.effectiveLoad.store (effectiveLoad);

    const auto consoleLoad = readConsoleLoad (parameters.mixLink, console);
    meterReadings.livePreCount.store (consoleLoad.livePreCount);
    character.setBreathe (parameters.breathe, consoleLoad.sag);
    activity.addSag (consoleLoad.sag, n);
    // The sag is added before the update, so a control block that completes here includes this
    // chunk's share.
    activity.updateWhenComplete();

    auto block = view;
    const juce::dsp::ProcessContextReplacing<float> context (block);
    impulseResponse.process (context, controls.drive);
    transformer.process (context, { controls.iron, parameters.neuralQuality(), parameters.nonRealtime });
    character.process (context, { controls.drive, effectiveLoad, controls.character });
    applyDriveMakeUp (block, controls.drive);
    glue.process (context, { effectiveLoad, controls.character, parameters.alive, parameters.busAliveAmount }, meterReadings);
    sweet.process (context);

    // Dry: the output stage and gain match are skipped, and the block frame serves the meters.
    if (! console.heard)
        return;

    const double outputEnergy = output.processOutputStage (view, n, parameters.outputDb, input.energy, input.channelEnergy,
                                                           input.peak, input.channelPeak);
    // The offset places this chunk within the delayed dry block.
    gainMatch.measureAgainst (delayedDry, offset, n, 2, outputEnergy, parameters.outputDb);
}
} // namespace velmor::bus
