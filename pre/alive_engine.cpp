#include "pre/alive_engine.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
namespace
{
// 1 - exp (-1 / (rate x seconds)), without the cancellation near 0.
double onePoleCoefficient (double rate, double seconds) noexcept
{
    return -std::expm1 (-1.0 / (rate * seconds));
}

double moveToward (double value, double target, double maximumStep) noexcept
{
    if (std::abs (target - value) <= maximumStep)
        return target;
    return value + (target > value ? maximumStep : -maximumStep);
}

double follow (double y, double x, double attack, double release) noexcept
{
    return y + (x - y) * (x > y ? attack : release);
}
} // namespace

double clampToRange (float a, double b) noexcept
{
    if (! std::isfinite (a))
        return 0.0;
    return std::clamp (static_cast<double> (a), -b, b);
}

void AliveEngine::clearFollowers() noexcept
{
    level = 0.0;
    onRamp = 0.0;
    supply = supplySmoothed = 0.0;
    load = 0.0;
    drivePositive = driveNegative = {};
    dipA = dipB = {};
}

void AliveEngine::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    clearFollowers();
    rate = std::isfinite (spec.sampleRate) ? std::clamp (spec.sampleRate, 8000.0, 1536000.0) : 8000.0;
    channels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    amount = amountTarget = 1.0;
    shapedAmount = 1.0;
    amountStep = 1.0 / (rate * 0.05);
    levelAttack = onePoleCoefficient (rate, 0.055);
    levelRelease = onePoleCoefficient (rate, 0.62);
    supplySmoothing = loadSmoothing = onePoleCoefficient (rate, 0.02);
    onStep = 1.0 / (rate * 0.01);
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
    dipAttack = onePoleCoefficient (rate, 0.006);
    dipRelease = onePoleCoefficient (rate, definitionOf (circuit).alive.releaseSeconds);
    circuitDepth = definitionOf (circuit).alive.depth;
}

void AliveEngine::setRampTarget (float newAmount) noexcept
{
    amountTarget = std::isfinite (newAmount) ? std::clamp (static_cast<double> (newAmount), 0.0, 4.0) : 1.0;
}

void AliveEngine::process (double detector) noexcept
{
    amount = moveToward (amount, amountTarget, amountStep);
    shapedAmount = amount <= 1.0 ? amount : 5.0 * ((amount - 1.0) * (amount - 1.0)) + 1.0;

    const double on = std::clamp (clampToRange (static_cast<float> (detector), 1.0), 0.0, 1.0);
    onRamp = moveToward (onRamp, on, onStep);

    supplySmoothed += (supply - supplySmoothed) * supplySmoothing;

    double headroomLoad = supplySmoothed;
    for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
        headroomLoad += drivePositive[c] + driveNegative[c];

    const double levelTarget = std::min (0.008 * headroomLoad, 0.02);
    level += (levelTarget - level) * (levelTarget > level ? levelAttack : levelRelease);

    for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
    {
        const double targetA = std::min (circuitDepth * 1.015 * drivePositive[c] + level, 0.075);
        dipA[c] = follow (dipA[c], targetA, dipAttack, dipRelease);
        const double targetB = std::min (circuitDepth * 0.985 * driveNegative[c] + level, 0.075);
        dipB[c] = follow (dipB[c], targetB, dipAttack, dipRelease);
    }

    load += ((headroomLoad - supplySmoothed) - load) * loadSmoothing;
}

void AliveEngine::setDetector (int channel, float s) noexcept
{
    if (channel < 0 || channel >= channels)
        return;
    const double v = std::isfinite (s) ? std::clamp (static_cast<double> (s), -4.0, 4.0) : 0.0;
    drivePositive[static_cast<size_t> (channel)] = std::max (v, 0.0);
    driveNegative[static_cast<size_t> (channel)] = std::max (-v, 0.0);
}

float AliveEngine::compensationGain (int channel) const noexcept
{
    const auto c = static_cast<size_t> (std::clamp (channel, 0, 1));
    const double dip = std::min ((dipA[c] + dipB[c]) * (onRamp * 0.5) * shapedAmount, 0.75);
    return static_cast<float> (1.0 - dip);
}

void AliveEngine::recoverIfNotFinite() noexcept
{
    const double sum = level + onRamp + supplySmoothed + load + dipA[0] + dipA[1] + dipB[0] + dipB[1] + amount;
    if (std::isfinite (sum))
        return;

    const double keptAmount = std::isfinite (amount) ? amount : 1.0;
    clearFollowers();
    amount = keptAmount;
    shapedAmount = amount <= 1.0 ? amount : 5.0 * ((amount - 1.0) * (amount - 1.0)) + 1.0;
}

namespace
{
float softClip (float x, float gainFactor) noexcept
{
    const float v = std::clamp (x * gainFactor, -8.0f, 8.0f);
    return v / (1.0f + 0.25f * std::abs (v));
}

int processedChannels (const AliveBlockContext& context) noexcept
{
    return std::clamp (std::min (context.channels, context.view.getNumChannels()), 0, 2);
}
} // namespace

void aliveDetectBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept
{
    const int ch = processedChannels (context);
    const int n = context.view.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        engine.process (context.alive ? 1.0 : 0.0);

        std::array<float, 2> s {};
        for (int c = 0; c < ch; ++c)
        {
            float* data = context.view.getWritePointer (c);
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
            s[static_cast<size_t> (c)] = softClip (data[i], context.gainFactor);
        }

        for (int c = 0; c < engine.getChannels(); ++c)
            engine.setDetector (c, s[static_cast<size_t> (c)]);
    }

    engine.recoverIfNotFinite();
}

void aliveDetectAndCompensateBlock (AliveEngine& engine, const AliveBlockContext& context) noexcept
{
    const int ch = std::min (processedChannels (context), context.aliveGainBuffer.getNumChannels());
    const int n = std::min (context.view.getNumSamples(), context.aliveGainBuffer.getNumSamples());

    for (int i = 0; i < n; ++i)
    {
        engine.process (context.alive ? 1.0 : 0.0);

        std::array<float, 2> s {};
        for (int c = 0; c < ch; ++c)
        {
            float* data = context.view.getWritePointer (c);
            const float x = std::isfinite (data[i]) ? data[i] : 0.0f;
            const float gc = engine.compensationGain (c);
            context.aliveGainBuffer.setSample (c, i, 1.0f - gc);

            const float boosted = x / gc;
            data[i] = boosted;
            s[static_cast<size_t> (c)] = softClip (boosted, context.gainFactor) * gc;
        }

        for (int c = 0; c < engine.getChannels(); ++c)
            engine.setDetector (c, s[static_cast<size_t> (c)]);
    }

    // The block's dip gains, one latency later.
    for (int c = 0; c < ch; ++c)
        context.aliveGainDelay.process (c, context.aliveGainBuffer.getWritePointer (c), n);

    engine.recoverIfNotFinite();
}
} // namespace velmor::pre
