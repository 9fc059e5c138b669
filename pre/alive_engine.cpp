/*
 * Computes a per-channel dip gain that follows the signal's drive. Each sample, advance moves the
 * amount and on-ramp toward their targets and smooths supply, level and two per-polarity dip
 * followers, and storeDetector feeds the next sample's drive from the soft-clipped output.
 * compensationGainOf turns the dips into a gain below 1. runBlock runs that loop over a buffer on
 * a copy of the engine, either detecting only or also boosting the signal by the inverse gain and
 * passing the gain reduction through a delay. recoverIfNotFinite clears the followers when any has
 * gone non-finite.
 */
#include "velmor/pre/alive_engine.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
namespace
{
// 1 - exp (-1 / (rate x seconds)), without the cancellation near 0.
double onePoleCoefficient (double rate, double seconds) noexcept
{
    // For example, rate 48000 and 0.055 s give -expm1(-1/2640), about 0.000379: the fraction of
    // the gap that a one-pole follower closes each sample.
    return -std::expm1 (-1.0 / (rate * seconds));
}

double moveToward (double value, double target, double maximumStep) noexcept
{
    // Within one step the target is taken exactly, so the ramp lands on it instead of stepping
    // past it.
    if (std::abs (target - value) <= maximumStep)
        return target;
    return value + (target > value ? maximumStep : -maximumStep);
}

double follow (double y, double x, double attack, double release) noexcept
{
    // A rising input uses the attack coefficient and a falling one the release coefficient.
    return y + (x - y) * (x > y ? attack : release);
}
} // namespace

// NaN or infinity becomes 0, and anything else is clamped to [-b, b]; b must not be negative for
// std::clamp.
double clampToRange (float a, double b) noexcept
{
    if (! std::isfinite (a))
        return 0.0;
    return std::clamp (static_cast<double> (a), -b, b);
}

// Resets only the signal-following state; rate, coefficients, amount and mode keep their values.
void AliveEngine::clearFollowers() noexcept
{
    level = 0.0;
    onRamp = 0.0;
    supply = supplySmoothed = 0.0;
    load = 0.0;
    drivePositive = driveNegative = {};
    dipA = dipB = {};
}

void AliveEngine::prepare (const juce::dsp::ProcessSpec& spec, bool switchedOn) noexcept
{
    clearFollowers();
    // A strip prepared as switched on starts fully on instead of ramping in.
    onRamp = switchedOn ? 1.0 : 0.0;
    // The rate is held to 8 kHz through 1.536 MHz so that every coefficient below is finite and
    // positive; a non-finite rate falls back to 8 kHz.
    rate = std::isfinite (spec.sampleRate) ? std::clamp (spec.sampleRate, 8000.0, 1536000.0) : 8000.0;
    channels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    amount = amountTarget = 1.0;
    shapedAmount = 1.0;
    // The amount moves by at most 1 per 50 ms, which is 1/2400 per sample at 48 kHz.
    amountStep = 1.0 / (rate * 0.05);
    levelAttack = onePoleCoefficient (rate, 0.055);
    levelRelease = onePoleCoefficient (rate, 0.62);
    supplySmoothing = loadSmoothing = onePoleCoefficient (rate, 0.02);
    // The on-ramp crosses from 0 to 1 in 10 ms, which is 480 samples at 48 kHz.
    onStep = 1.0 / (rate * 0.01);
    // Needs rate set first; because mode is then api512, a later setCircuitMode with any other
    // circuit applies it.
    applyCircuit (Circuit::api512);
}

void AliveEngine::setCircuitMode (Circuit circuit) noexcept
{
    if (circuit != mode)
        applyCircuit (circuit);
}

void AliveEngine::applyCircuit (Circuit circuit) noexcept
{
    mode = circuit;
    // Dips rise with a fixed 6 ms time constant and fall with the circuit's own release time; both
    // depend on the rate as well as the circuit.
    dipAttack = onePoleCoefficient (rate, 0.006);
    dipRelease = onePoleCoefficient (rate, definitionOf (circuit).alive.releaseSeconds);
    circuitDepth = definitionOf (circuit).alive.depth;
}

void AliveEngine::setRampTarget (float newAmount) noexcept
{
    // The target is limited to 0..4, and a non-finite request sets it back to 1.
    amountTarget = std::isfinite (newAmount) ? std::clamp (static_cast<double> (newAmount), 0.0, 4.0) : 1.0;
}

template <int Channels>
inline void AliveEngine::advance (double on) noexcept
{
    amount = moveToward (amount, amountTarget, amountStep);
    // Above 1 the amount is shaped quadratically: 2 becomes 6 and the largest, 4, becomes 46. At
    // or below 1 it is used as it is.
    shapedAmount = amount <= 1.0 ? amount : 5.0 * ((amount - 1.0) * (amount - 1.0)) + 1.0;

    onRamp = moveToward (onRamp, on, onStep);

    supplySmoothed += (supply - supplySmoothed) * supplySmoothing;

    // Headroom load is the smoothed supply plus every channel's positive and negative drive.
    double headroomLoad = supplySmoothed;
    for (size_t c = 0; c < static_cast<size_t> (Channels); ++c)
        headroomLoad += drivePositive[c] + driveNegative[c];

    // Level aims at 0.008 of the load, capped at 0.02, a cap reached at a load of 2.5.
    const double levelTarget = std::min (0.008 * headroomLoad, 0.02);
    level += (levelTarget - level) * (levelTarget > level ? levelAttack : levelRelease);

    for (size_t c = 0; c < static_cast<size_t> (Channels); ++c)
    {
        // Positive and negative drive are weighted slightly apart, 1.015 against 0.985, and each
        // dip target is capped at 0.075.
        const double targetA = std::min (circuitDepth * 1.015 * drivePositive[c] + level, 0.075);
        dipA[c] = follow (dipA[c], targetA, dipAttack, dipRelease);
        const double targetB = std::min (circuitDepth * 0.985 * driveNegative[c] + level, 0.075);
        dipB[c] = follow (dipB[c], targetB, dipAttack, dipRelease);
    }

    // Load follows only the drive part of the headroom load, because the smoothed supply is taken
    // back out.
    load += ((headroomLoad - supplySmoothed) - load) * loadSmoothing;
}

inline void AliveEngine::storeDetector (size_t channel, float s) noexcept
{
    // The detector is clamped to ±4, with non-finite input counting as silence; positive and
    // negative excursions are stored apart.
    const double v = std::isfinite (s) ? std::clamp (static_cast<double> (s), -4.0, 4.0) : 0.0;
    drivePositive[channel] = std::max (v, 0.0);
    driveNegative[channel] = std::max (-v, 0.0);
}

inline float AliveEngine::compensationGainOf (size_t channel) const noexcept
{
    // The two dips are averaged, scaled by the on-ramp and the shaped amount, and capped at 0.75,
    // so the gain never drops below 0.25. For example, dips of 0.05 and 0.03, fully on, with
    // amount 1, give 1 - 0.04 = 0.96.
    const double dip = std::min ((dipA[channel] + dipB[channel]) * (onRamp * 0.5) * shapedAmount, 0.75);
    return static_cast<float> (1.0 - dip);
}

void AliveEngine::process (double detector) noexcept
{
    // Here the detector value serves as the switch: clamped into 0..1, it becomes the on-ramp's
    // target.
    const double on = std::clamp (clampToRange (static_cast<float> (detector), 1.0), 0.0, 1.0);
    if (channels > 1)
        advance<2> (on);
    else
        advance<1> (on);
}

void AliveEngine::setDetector (int channel, float s) noexcept
{
    // A channel outside the prepared count is ignored.
    if (channel < 0 || channel >= channels)
        return;
    storeDetector (static_cast<size_t> (channel), s);
}

float AliveEngine::compensationGain (int channel) const noexcept
{
    // The channel is clamped to 0..1, the only two slots the followers have.
    return compensationGainOf (static_cast<size_t> (std::clamp (channel, 0, 1)));
}

void AliveEngine::recoverIfNotFinite() noexcept
{
    // One sum shows a NaN or infinity in any follower or in the amount, since these carry through
    // addition.
    const double sum = level + onRamp + supplySmoothed + load + dipA[0] + dipA[1] + dipB[0] + dipB[1] + amount;
    if (std::isfinite (sum))
        return;

    const double keptAmount = std::isfinite (amount) ? amount : 1.0;
    clearFollowers();
    amount = keptAmount;
    // shapedAmount is rebuilt from the kept amount with the same shaping that advance uses.
    shapedAmount = amount <= 1.0 ? amount : 5.0 * ((amount - 1.0) * (amount - 1.0)) + 1.0;
}

namespace
{
float softClip (float x, float gainFactor) noexcept
{
    const float v = std::clamp (x * gainFactor, -8.0f, 8.0f);
    // Clamps to ±8 and then applies v/(1+|v|/4): 8 maps to 8/3, so the output stays within about
    // ±2.67, and 2 maps to 4/3.
    return v / (1.0f + 0.25f * std::abs (v));
}

int processedChannels (const AliveBlockContext& context) noexcept
{
    // Processes at most two channels, and no more than the context and the view both have.
    return std::clamp (std::min (context.channels, context.view.getNumChannels()), 0, 2);
}
} // namespace

template <int Channels, bool compensate>
void AliveEngine::runBlock (const AliveBlockContext& context) noexcept
{
    int ch = processedChannels (context);
    int n = context.view.getNumSamples();
    if constexpr (compensate)
    {
        // With compensation, the gain buffer also limits the channels and samples handled.
        ch = std::min (ch, context.aliveGainBuffer.getNumChannels());
        n = std::min (n, context.aliveGainBuffer.getNumSamples());
    }

    float* data[2] {};
    float* gains[2] {};
    for (int c = 0; c < ch; ++c)
    {
        data[c] = context.view.getWritePointer (c);
        if constexpr (compensate)
            gains[c] = context.aliveGainBuffer.getWritePointer (c);
    }

    // The sample loop is one long chain of dependent steps from each
    // sample's detector values to the next sample's dips. It runs on a copy
    // of the engine, so the followers stay in registers between samples
    // instead of passing through this object's memory, and with the
    // switch's ramp target worked out once: the same steps as process,
    // setDetector and compensationGain one sample at a time.
    AliveEngine e = *this;
    // The switch is the same for the whole block, so its clamp is done once.
    const double on = std::clamp (clampToRange (context.alive ? 1.0f : 0.0f, 1.0), 0.0, 1.0);
    const float gainFactor = context.gainFactor;

    for (int i = 0; i < n; ++i)
    {
        e.advance<Channels> (on);

        std::array<float, 2> s {};
        for (int c = 0; c < 2; ++c)
        {
            if (c >= ch)
                break;
            float& sample = data[c][i];
            if constexpr (compensate)
            {
                // Non-finite input counts as 0, and the sample is then overwritten with the
                // boosted value.
                const float x = std::isfinite (sample) ? sample : 0.0f;
                const float gc = e.compensationGainOf (static_cast<size_t> (c));
                // The stored value is the gain reduction 1 - gc, which goes through aliveGainDelay
                // after the loop.
                gains[c][i] = 1.0f - gc;

                // Boosting by 1/gc is at most 4x, since gc is at least 0.25. The detector sees the
                // soft clip of the boosted sample, scaled back down by gc.
                const float boosted = x / gc;
                sample = boosted;
                s[static_cast<size_t> (c)] = softClip (boosted, gainFactor) * gc;
            }
            else
            {
                if (! std::isfinite (sample))
                    sample = 0.0f;
                s[static_cast<size_t> (c)] = softClip (sample, gainFactor);
            }
        }

        // Every engine channel receives a detector value, and one beyond the processed channels
        // gets the 0 from s's initialiser.
        for (size_t c = 0; c < static_cast<size_t> (Channels); ++c)
            e.storeDetector (c, s[c]);
    }

    *this = e;

    // The block's dip gains, one latency later.
    if constexpr (compensate)
        for (int c = 0; c < ch; ++c)
            context.aliveGainDelay.process (c, gains[c], n);

    // Any non-finite state left by the block is cleared before the next block.
    recoverIfNotFinite();
}

void AliveEngine::processBlock (const AliveBlockContext& context, bool compensate) noexcept
{
    // Selects one of four instantiations, so the channel count and the compensation choice are
    // fixed at compile time inside the sample loop.
    if (channels > 1)
        compensate ? runBlock<2, true> (context) : runBlock<2, false> (context);
    else
        compensate ? runBlock<1, true> (context) : runBlock<1, false> (context);
}

void aliveDetectBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept
{
    engine.processBlock (context, false);
}

void aliveDetectAndCompensateBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept
{
    engine.processBlock (context, true);
}
} // namespace velmor::pre
