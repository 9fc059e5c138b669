#pragma once

#include "velmor/common/circuits.h"
#include "velmor/common/linear_block_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::pre
{
// 0 for a non-finite a, else a clamped to -b..b.
double clampToRange (float a, double b) noexcept;

struct AliveBlockContext;

// The "alive" dynamics: from a soft-clipped, drive-scaled copy of the signal
// and the load the console's other strips report, a slowly breathing gain dip
// per channel. The chain divides its input by (1 - dip) and multiplies its
// output by the same factor one latency later, so loud passages drive the
// nonlinear stages harder for a moment while the level stays put.
class AliveEngine
{
public:
    // The switch's ramp starts where the "alive" switch stands (switchedOn),
    // as it settles: what a prepared strip plays does not depend on how long
    // it ran before.
    void prepare (const juce::dsp::ProcessSpec& spec, bool switchedOn = false) noexcept;
    void setCircuitMode (Circuit circuit) noexcept;

    // The mix bus's alive amount: 1 for a non-finite value, else clamped to 0..4.
    void setRampTarget (float amount) noexcept;

    // The console load handed in by the chain (0..16).
    void setSupply (double newSupply) noexcept { supply = newSupply; }

    // Advances one sample; detector is the "alive" switch (1 on, 0 off).
    void process (double detector) noexcept;

    // Stores the soft-clipped detector value of channel c for the next sample.
    void setDetector (int channel, float s) noexcept;

    // The dip gain 1 - dip of channel c right now.
    float compensationGain (int channel) const noexcept;

    // Restarts every follower when one has become non-finite.
    void recoverIfNotFinite() noexcept;

    double getAmount() const noexcept { return amount; }
    double getShapedAmount() const noexcept { return shapedAmount; }
    double getOnRamp() const noexcept { return onRamp; }
    double getLoad() const noexcept { return load; }
    double getLevel() const noexcept { return level; }
    Circuit getMode() const noexcept { return mode; }
    int getChannels() const noexcept { return channels; }

    // A block's worth of samples: what aliveDetectBlock and
    // aliveDetectAndCompensateBlock do (below).
    void processBlock (const AliveBlockContext& context, bool compensate) noexcept;

private:
    void clearFollowers() noexcept;
    void applyCircuit (Circuit circuit) noexcept;

    // One sample of process for an engine of Channels channels, the switch
    // already turned into the ramp's target.
    template <int Channels>
    void advance (double on) noexcept;
    float compensationGainOf (size_t channel) const noexcept;
    void storeDetector (size_t channel, float s) noexcept;
    template <int Channels, bool compensate>
    void runBlock (const AliveBlockContext& context) noexcept;

    double amount = 1.0, amountTarget = 1.0, amountStep = 0.0;
    double shapedAmount = 1.0;
    double rate = 44100.0;
    double levelAttack = 0.0, levelRelease = 0.0;
    double dipAttack = 0.0, dipRelease = 0.0;
    double supplySmoothing = 0.0, loadSmoothing = 0.0;
    double onStep = 0.0;
    double circuitDepth = definitionOf (Circuit::api512).alive.depth;
    double level = 0.0;
    double onRamp = 0.0;
    double supply = 0.0;
    double supplySmoothed = 0.0;
    double load = 0.0;
    int channels = 1;
    Circuit mode = Circuit::api512;
    std::array<double, 2> drivePositive {}, driveNegative {};
    std::array<double, 2> dipA {}, dipB {};
};

using AliveGainDelay = velmor::LinearBlockDelay;

// What the chain hands the alive stage once per block.
struct AliveBlockContext
{
    juce::AudioBuffer<float>& view;
    AliveGainDelay& aliveGainDelay;        // 2 channels, delay = the chain's latency
    juce::AudioBuffer<float>& aliveGainBuffer; // 2 x block: 1 - the delayed gain
    bool alive;
    int channels;     // processed channels of the view
    float gainFactor; // 1 + 1.5 hA + drive
};

// Advances the engine over the block and feeds it the view's detector values;
// the view is only sanitised.
void aliveDetectBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept;

// As aliveDetectBlock, and also divides the view by the current dip gain and
// records the dip gain of one latency earlier for the chain's make-up.
void aliveDetectAndCompensateBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept;
} // namespace velmor::pre
