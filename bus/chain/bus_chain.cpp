#include "velmor/bus/chain/bus_chain.h"

#include "velmor/bus/decibels.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/ramp.h"
#include "velmor/common/sample_rate.h"
#include "velmor/resources/bus_resources.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
// Console sag from the summed load of the live channel strips.
float consoleSag (float loadSum) noexcept
{
    const float s = std::isfinite (loadSum) ? std::clamp (loadSum, 0.0f, 16.0f) : 0.0f;
    return 1.0f - std::exp (-0.34f * s);
}
} // namespace

BusChain::BusChain() = default;

void BusChain::prepare (double hostRate, int maximumBlock, int channels, const BusParameterSnapshot& parameters)
{
    prepared = false;
    preparedBlockSize = std::max (1, maximumBlock);
    sampleRate = clampSampleRate (hostRate);
    preparedChannels = std::max (1, channels);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (preparedChannels) };
    character.prepare (spec);
    transformer.prepare (spec);

    const auto response = resources::busImpulseResponse();
    impulseResponse.prepare (spec, response.data, static_cast<size_t> (std::max (0, response.size)));

    reportedLatency = static_cast<int> (
        std::nearbyint (transformer.getLatency() + impulseResponse.getLatency() + character.getLatency()));

    sweet.prepare (spec, parameters.sweetAmount * 0.01f, parameters.sweetOn());
    resetRamp (driveSmoothed, sampleRate, 0.05, parameters.drive * 0.01f);
    resetRamp (loadSmoothed, sampleRate, 0.08, parameters.load * 0.01f);
    resetRamp (ironSmoothed, sampleRate, 0.06, parameters.iron * 0.01f);

    activity.prepare (spec);
    glue.prepare (spec, parameters.glue * 0.01f);
    characterSmoothed = parameters.character;

    output.prepare (spec, parameters.outputDb);
    gainMatch.prepare (spec, -12.0f, 12.0f); // the range of "output"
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
    if (! prepared || view.getNumChannels() != 2 || n <= 0)
        return;

    output.updateBypassedMeters (juce::dsp::AudioBlock<const float> (view.getArrayOfReadPointers(), 2, static_cast<size_t> (n)),
                                 delayedDry, n);
}

void BusChain::processMixBus (const juce::dsp::AudioBlock<float>& view, int offset, const juce::AudioBuffer<float>& delayedDry,
                              const BusParameterSnapshot& parameters, const BusChainConsole& console) noexcept
{
    const int n = static_cast<int> (view.getNumSamples());

    if (! prepared || view.getNumChannels() < 2 || n <= 0)
        return;

    // Controls: drive, load and iron hold one value for the sub-block.
    driveSmoothed.setTargetValue (parameters.drive * 0.01f);
    loadSmoothed.setTargetValue (parameters.load * 0.01f);
    ironSmoothed.setTargetValue (parameters.iron * 0.01f);
    const float drive = driveSmoothed.skip (n);
    const float load = loadSmoothed.skip (n);
    const float iron = ironSmoothed.skip (n);
    glue.setGlueTarget (parameters.glue * 0.01f);
    sweet.setTargets (parameters.sweetAmount * 0.01f, parameters.sweetOn());

    // Unheard (fully dry), the block frame keeps the meters and the gain
    // match; the stages still run so the sound is current when heard again.
    if (console.heard)
        gainMatch.arm (parameters.gainMatch);
    auto& meterReadings = console.heard ? readings : unheardReadings;

    const auto input = activity.analyse (view);
    const float activityBefore = activity.getActivity();

    // The console's load: the channel strips' telemetry, read only as the
    // console's one mix bus.
    float loadSum = 0.0f;
    int live = 0;

    if (parameters.mixLink && console.uniqueBus && console.audio != nullptr)
    {
        const auto telemetry = console.audio->readTelemetry (console.now);
        loadSum = telemetry.sum;
        live = telemetry.count;
    }

    meterReadings.livePreCount.store (parameters.mixLink ? live : 0);
    const float sag = parameters.mixLink && live > 0 ? consoleSag (loadSum) : 0.0f;

    auto& breathe = character.getBreatheGain();
    breathe.setDepth (CharacterSection::breatheDepthFor (parameters.breathe));
    breathe.setSagTarget (std::isfinite (sag) ? std::clamp (sag, 0.0f, 1.0f) : 0.0f);
    activity.addSag (sag, n);
    activity.updateWhenComplete();

    const float effectiveLoad = (activityBefore * 0.78f + 0.22f) * load;
    meterReadings.effectiveLoad.store (effectiveLoad);

    const float characterTarget = std::isfinite (parameters.character) ? parameters.character : 0.0f;
    const auto characterFactor = static_cast<float> (std::exp (-1.0 / ((sampleRate / std::max (1, n)) * 0.07)));
    characterSmoothed = characterTarget + (characterSmoothed - characterTarget) * characterFactor;

    auto block = view;
    const juce::dsp::ProcessContextReplacing<float> context (block);
    impulseResponse.process (context, drive);
    transformer.process (context, { iron, parameters.neuralQuality(), parameters.nonRealtime });
    character.process (context, { drive, effectiveLoad, characterSmoothed });

    view.multiplyBy (dbToGain (smoothStep (drive) * 2.4f));

    glue.process (context, { effectiveLoad, characterSmoothed, parameters.alive, parameters.busAliveAmount }, meterReadings);
    sweet.process (context);

    if (! console.heard)
        return;

    const double outputEnergy = output.processOutputStage (view, n, parameters.outputDb, input.energy, input.channelEnergy,
                                                           input.peak, input.channelPeak);
    gainMatch.measureAgainst (delayedDry, offset, n, 2, outputEnergy, parameters.outputDb);
}
} // namespace velmor::bus
