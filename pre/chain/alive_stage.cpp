/*
 * Wraps the engine as a chain stage. process takes the amount, circuit and supply from the
 * console, decides whether compensation must keep running, and runs either detection alone or
 * detection with compensation over the block. applyMakeUp then multiplies the block by one minus
 * the delayed dip gain, and applyTilt drives the tilt from the bus amount. prepare must run first,
 * since it sizes the gain buffer and sets the gain delay to the latency.
 */
#include "velmor/pre/chain/alive_stage.h"

#include "velmor/pre/delay_line_helpers.h"

#include "velmor/common/dsp_helpers.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void AliveStage::prepare (const juce::dsp::ProcessSpec& spec, float latency, bool aliveOn)
{
    engine.prepare (spec, aliveOn);
    tilt.prepare (spec);

    // The dip gain is kept for both channels, whatever the strip runs.
    gainBuffer.setSize (2, static_cast<int> (spec.maximumBlockSize));
    gainBuffer.clear();
    gainDelay.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    gainDelay.reset();
    setDelayWithinMaximum (gainDelay, latency);
    tailSamples = 0;
    running = false;
}

void AliveStage::reset() noexcept
{
    gainDelay.reset();
    tilt.reset();
}

void AliveStage::recover() noexcept
{
    engine.recoverIfNotFinite();
}

void AliveStage::process (const juce::dsp::ProcessContextReplacing<float>& context, const AliveControls& controls,
                          const ChainConsole& console) noexcept
{
    engine.setRampTarget (console.aliveAmount);
    // busAmount is limited to 0..largestBusAmount, and a non-finite amount gives 1.
    busAmount = std::isfinite (console.aliveAmount) ? std::clamp (console.aliveAmount, 0.0f, static_cast<float> (largestBusAmount)) : 1.0f;

    auto& block = context.getOutputBlock();
    const auto ch = static_cast<int> (block.getNumChannels());
    const auto n = static_cast<int> (block.getNumSamples());

    float sum = 0.0f;
    if (controls.linked && console.toneLinkValid && console.audio != nullptr)
        sum = console.audio->readTelemetry (console.now).sum;

    engine.setCircuitMode (controls.circuit);
    engine.setSupply (std::max (0.0, clampToRange (sum, 16.0)));

    // Compensation keeps running while Alive is on, the on-ramp is above 0, or a tail is still
    // draining.
    running = controls.alive || engine.getOnRamp() != 0.0 || tailSamples > 0;
    // The tail lasts the gain delay plus one sample, so gains still in the delay line are applied
    // before make-up stops. For example, a delay of 63.5 samples gives a tail of 65.
    if (controls.alive || engine.getOnRamp() != 0.0)
        tailSamples = static_cast<int> (std::ceil (gainDelay.getDelay())) + 1;
    else
        tailSamples = std::max (0, tailSamples - n);

    float* channels[2] { block.getChannelPointer (0), ch > 1 ? block.getChannelPointer (1) : nullptr };
    juce::AudioBuffer<float> view (channels, ch, n);
    // For example, hA of 0.5 and drive of 1 give a soft-clip gain of 2.75.
    const float gainFactor = 1.0f + 1.5f * controls.hA + controls.drive;
    if (running)
    {
        // Resizing to n without keeping content and with avoidReallocating set reuses the memory
        // sized in prepare.
        gainBuffer.setSize (2, n, false, false, true);
        aliveDetectAndCompensateBlock (engine, { view, gainDelay, gainBuffer, controls.alive, ch, gainFactor });
    }
    else
    {
        aliveDetectBlock (engine, { view, gainDelay, gainBuffer, controls.alive, ch, gainFactor });
    }

    if (console.publish && console.audio != nullptr)
    {
        const auto load = static_cast<float> (engine.getLoad());
        console.audio->publishTelemetry (controls.linked, std::isfinite (load) ? load : 0.0f, console.now);
    }
}

void AliveStage::applyMakeUp (juce::dsp::AudioBlock<float> block) const noexcept
{
    // When not running, the gain buffer was not written this block, so the block is left as it is.
    if (! running)
        return;
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        float* data = block.getChannelPointer (c);
        const float* gains = gainBuffer.getReadPointer (static_cast<int> (c));
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            data[i] = sanitiseSample (data[i] * (1.0f - gains[i]));
    }
}

void AliveStage::applyTilt (juce::dsp::AudioBlock<float> block, const AliveControls& controls) noexcept
{
    // Only a stereo block is tilted.
    if (block.getNumChannels() != 2)
        return;
    // With Alive off the tilt target is 1; with it on, the target is the bus amount but never
    // below 1.
    tilt.setRampTarget (controls.alive ? std::max (busAmount, 1.0f) : 1.0f);
    tilt.setSign (definitionOf (controls.circuit).tiltSign);
    tilt.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace velmor::pre
