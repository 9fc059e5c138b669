/*
 * Implements the bus glue compressor. It is a stereo-linked compressor whose detector, timings and
 * curve follow "character". It has an optional slowly swinging extra reduction when alive is on,
 * and a tanh saturation that grows with the glue amount. prepare sets the smoothing, the slew and
 * the swing oscillator. alignTo ties the swing phase to the timeline and arms a settle when the
 * state is silent. process works in pieces of scratchLength samples: the per-sample state runs
 * first, then the saturation's tanh is computed for the whole piece at once. The largest reduction
 * is published to the meter readings at the end.
 */
#include "velmor/bus/glue_compressor.h"

#include "velmor/bus/character_blend.h"
#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/portable_math.h"
#include "velmor/common/portable_tanh_block.h"
#include "velmor/common/ramp.h"
#include "velmor/common/sample_rate.h"
#include "velmor/common/silence_ceiling.h"
#include "velmor/common/timeline_anchor.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
    // The glue compressor's settings that follow "character" (per sub-block).
    struct CharacterTerms
    {
        // These are per-sub-block values blended by character: the threshold and the two reduction
        // limits in dB, the slope, and the upper-range makeup in dB.
        float baseThreshold, glueLimit, upperLimit, slope, upperMakeup;
    };

    // Everything a sample needs that depends only on the glue amount u (and
    // the sub-block's character): computed once while the amount holds still.
    struct GlueTerms
    {
        float u = 0.0f;
        float dr = 1.0f;                 // drive of the saturation at unity gain
        float threshold = 0.0f;          // dB
        float limit = 0.0f;              // largest reduction, dB
        float reductionSlope = 0.0f;     // reduction per dB over the threshold
        float makeupPerReduction = 0.0f; // makeup dB per dB of reduction
        float upperMakeup = 0.0f;        // makeup dB of the upper glue range
        GlueCompressor::Saturation saturation;

        // h fades in the upper glue range, where (u - 0.68) / 0.32 goes from 0 to 1. Through h,
        // that range lowers the threshold by up to 8 dB more and adds upperLimit, upperMakeup, a
        // steeper slope and the saturation's wet share. For example, u = 0.5 gives dr = 1.575.
        static GlueTerms of (float u, const CharacterTerms& c) noexcept
        {
            GlueTerms t;
            t.u = u;
            t.dr = 1.15f * u + 1.0f;

            const float h = smoothStep ((u - 0.68f) / 0.32f);
            const float smoothU = smoothStep (u);
            t.threshold = c.baseThreshold - 12.0f * std::pow (u, 0.72f) - 8.0f * h;
            t.limit = c.glueLimit * std::pow (u, 0.9f) + c.upperLimit * h;
            t.reductionSlope = (1.0f + 0.55f * h) * c.slope;
            t.makeupPerReduction = smoothU * 0.8f;
            t.upperMakeup = c.upperMakeup * h;

            auto& s = t.saturation;
            // At u = 0 the saturation is skipped entirely, and samples pass through with only
            // sanitising and clamping.
            s.on = u != 0.0f;
            s.wet = 0.72f * h;
            s.amount = std::min (smoothU * 0.58f + 0.52f * h, 1.1f);
            // norm scales down the sum of the saturated and dry signals in proportion to how much
            // saturated signal is added.
            s.norm = 1.0f / (0.38f * s.amount + 1.0f);
            // Dividing by tanh(dr) brings a full-scale sample driven at dr back to unity. The
            // 0.001 floor keeps the divisor away from zero.
            s.inverseTh = 1.0f / std::max (portable::tanh (t.dr), 0.001f);
            return t;
        }
    };

    constexpr double twoPiTimesModulationRate = 0.4461061568097506; // 2 pi x 0.071 Hz
} // namespace

void GlueCompressor::prepare (const juce::dsp::ProcessSpec& spec, float glue)
{
    sampleRate = clampSampleRate (spec.sampleRate);
    resetRamp (glueSmoothed, sampleRate, 0.1, glue);
    glueEnvelope = 0.0f;
    glueGain = 1.0f;
    glueMakeup = 1.0f;
    detectorState = {};
    busAliveCurrent = busAliveTarget = 1.0;
    // busAliveCurrent can move by at most 1.0 per 50 ms, which is 1/2400 per sample at 48 kHz.
    busAliveSlew = 1.0 / (sampleRate * 0.05);
    modulationSample = 0;
    // The swing phase wraps after 1000 s worth of samples (48,000,000 at 48 kHz). This keeps t0
    // bounded, and the cycle is never less than one sample.
    modulationCycle = std::max<std::int64_t> (1, std::llround (1000.0 * sampleRate));
    // These are the sine and cosine of one sample's turn of the 0.071 Hz swing, used to rotate the
    // oscillator in process.
    swingStepSine = std::sin (twoPiTimesModulationRate / sampleRate);
    swingStepCosine = std::cos (twoPiTimesModulationRate / sampleRate);
}

void GlueCompressor::alignTo (std::int64_t position) noexcept
{
    modulationSample = phaseOnTimeline (position, modulationCycle);

    // A settle is armed only when the envelope and both detector low-passes are at or below
    // silenceCeiling.
    settlePending = glueEnvelope <= silenceCeiling && std::abs (detectorState[0]) <= silenceCeiling
                 && std::abs (detectorState[1]) <= silenceCeiling;
}

double GlueCompressor::aliveDepthFactor (double amount) noexcept
{
    // Depth is linear up to 1, then grows quadratically: an amount of 2 gives 6 and an amount of 4
    // gives 46.
    return amount <= 1.0 ? amount : 1.0 + 5.0 * (amount - 1.0) * (amount - 1.0);
}

void GlueCompressor::process (const juce::dsp::ProcessContextReplacing<float>& context, const GlueControls& controls, BusMeterReadings& readings) noexcept
{
    const auto& view = context.getOutputBlock();
    const float effectiveLoad = controls.effectiveLoad;
    const float character = controls.character;
    const bool alive = controls.alive;
    const float busAliveAmount = controls.busAliveAmount;
    const int n = static_cast<int> (view.getNumSamples());

    // Empty or mono blocks are left untouched and publish no readings.
    if (n <= 0 || view.getNumChannels() < 2)
        return;

    float* channels[2] { view.getChannelPointer (0), view.getChannelPointer (1) };

    const float c = std::clamp (character, 0.0f, 2.0f);
    const double attackTime = characterBlend (c, 0.010f, 0.006f, 0.0015f);
    const double releaseTime = characterBlend (c, 0.28f, 0.18f, 0.10f);
    // Each one-pole coefficient is exp(-1 / (time x rate)). A 10 ms time at 48 kHz gives about
    // 0.99792.
    const auto attackFactor = static_cast<float> (std::exp (-1.0 / (attackTime * sampleRate)));
    const auto releaseFactor = static_cast<float> (std::exp (-1.0 / (releaseTime * sampleRate)));
    const auto gainFactor = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.00905)));
    const auto makeupFactor = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.22)));
    // This is the pole of the detector's 120 Hz one-pole low-pass.
    const auto detectorFactor = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 120.0 / sampleRate));

    const CharacterTerms characterTerms { characterBlend (c, -20.0f, -22.0f, -18.0f), characterBlend (c, 11.0f, 14.0f, 10.0f),
                                          characterBlend (c, 7.0f, 8.0f, 6.0f), characterBlend (c, 0.62f, 0.72f, 0.56f),
                                          characterBlend (c, 1.0f, 1.2f, 0.9f) };
    const float aliveLoad = effectiveLoad;

    float maxReduction = 0.0f;

    // The amount is read as a percentage, so 100 gives 1.0, and it is clamped to 0..4. A
    // non-finite amount falls back to 1.
    busAliveTarget = std::isfinite (busAliveAmount) ? std::clamp (static_cast<double> (busAliveAmount) * 0.01, 0.0, 4.0) : 1.0;

    // Starting after silence (alignTo): the followers stand where silence
    // settles them; the gains take the first sample's targets below.
    bool settleGains = settlePending;
    settlePending = false;
    // After silence the followers start from rest, and the alive depth jumps to its target instead
    // of slewing.
    if (settleGains)
    {
        glueEnvelope = 0.0f;
        detectorState = {};
        busAliveCurrent = busAliveTarget;
    }

    const double t0 = static_cast<double> (modulationSample) / sampleRate;
    // The phase for this sub-block is taken before advancing, so the swing continues across
    // sub-blocks without a jump.
    modulationSample = (modulationSample + n) % modulationCycle;

    // The alive swing's sine, turned on by one sample's angle at a time from
    // the sub-block's start (the rounding that gathers over a sub-block stays
    // far below a float's).
    double swingSine = 0.0, swingCosine = 1.0;
    if (alive)
    {
        swingSine = std::sin (t0 * twoPiTimesModulationRate);
        swingCosine = std::cos (t0 * twoPiTimesModulationRate);
    }

    // While the glue amount is still, the terms are computed once per call; while it ramps, they
    // are computed for every sample.
    const bool ramping = glueSmoothed.isSmoothing();
    GlueTerms terms = GlueTerms::of (glueSmoothed.getCurrentValue(), characterTerms);

    // The saturation's tanh depends on nothing the per-sample state carries:
    // a piece's state runs first, sample by sample, its tanh values are then
    // computed together, several at a time, and the piece is finished.
    for (int start = 0; start < n; start += scratchLength)
    {
        const int length = std::min (scratchLength, n - start);

        for (int j = 0; j < length; ++j)
        {
            const int i = start + j;
            busAliveCurrent += std::clamp (busAliveTarget - busAliveCurrent, -busAliveSlew, busAliveSlew);
            const double a = aliveDepthFactor (busAliveCurrent);

            if (ramping)
                terms = GlueTerms::of (glueSmoothed.getNextValue(), characterTerms);

            const float u = terms.u;

            // Linked detector on a gentle high-pass (the signal minus 82 % of its
            // 120 Hz low-pass), so bass alone does not pump the bus.
            float d = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float v = sanitiseSample (channels[ch][i]);
                float& lp = detectorState[static_cast<size_t> (ch)];
                lp = v + (lp - v) * detectorFactor;
                // The larger high-passed magnitude of the two channels drives both channels, which
                // links the stereo image.
                d = std::max (d, std::abs (v - 0.82f * lp));
            }

            // The attack coefficient applies while the detector rises above the envelope, and the
            // release coefficient while it falls.
            glueEnvelope = d + (glueEnvelope - d) * (d > glueEnvelope ? attackFactor : releaseFactor);
            const auto level = static_cast<float> (gainToDbFloored (glueEnvelope));

            const float over = std::max (level - terms.threshold, 0.0f);
            // With a threshold of -30 dB, a level of -20 dB and a slope of 0.62, the reduction is
            // 6.2 dB unless the limit is lower.
            float r = std::min (terms.reductionSlope * over, terms.limit);

            if (alive)
            {
                // The swing moves between 0.1 and 0.26 dB, scaled by the load and the alive depth.
                const double swing = (swingSine * 0.5 + 0.5) * 0.16 + 0.1;
                r += static_cast<float> (swing * aliveLoad * a);

                // The angle-addition rotation advances sine and cosine by one sample without
                // calling sin or cos per sample.
                const double turnedSine = swingSine * swingStepCosine + swingCosine * swingStepSine;
                swingCosine = swingCosine * swingStepCosine - swingSine * swingStepSine;
                swingSine = turnedSine;
            }

            const float gt = dbToGain (-r);
            const float makeupDb = terms.makeupPerReduction * r + terms.upperMakeup;
            const float mt = dbToGain (makeupDb);
            // On the first sample after a settle, the gains take their targets directly, so
            // smoothing does not start from stale values.
            if (settleGains)
            {
                glueGain = gt;
                glueMakeup = mt;
                settleGains = false;
            }

            glueGain = gt + (glueGain - gt) * gainFactor;
            glueMakeup = mt + (glueMakeup - mt) * makeupFactor;

            // maxReduction is linear (1 - gain), not dB, and it is tracked only while the glue
            // amount is above zero.
            if (u > 0.0f)
                maxReduction = std::max (maxReduction, 1.0f - glueGain);

            // Each sample's saturation settings are kept because they change from sample to sample
            // while the glue amount ramps.
            saturationScratch[static_cast<size_t> (j)] = terms.saturation;

            const float drive = glueMakeup * glueGain * terms.dr;
            for (size_t ch = 0; ch < 2; ++ch)
                drivenScratch[ch][static_cast<size_t> (j)] = terms.saturation.on ? drive * channels[ch][i] : 0.0f;
        }

        for (auto& driven : drivenScratch)
            portable::tanhBlock (driven.data(), driven.data(), length);

        for (int j = 0; j < length; ++j)
        {
            const int i = start + j;
            const auto& saturation = saturationScratch[static_cast<size_t> (j)];

            for (size_t ch = 0; ch < 2; ++ch)
            {
                const float v = channels[ch][i];

                if (saturation.on)
                {
                    // s is the normalised tanh. p mixes s with the dry sample by amount and norm,
                    // and the result then moves from p toward s by the wet share.
                    const float s = drivenScratch[ch][static_cast<size_t> (j)] * saturation.inverseTh;
                    const float p = (s * saturation.amount + v) * saturation.norm;
                    channels[ch][i] = sanitiseAndClamp8 (p + (s - p) * saturation.wet);
                }
                else
                {
                    channels[ch][i] = sanitiseAndClamp8 (v);
                }
            }
        }
    }

    readings.glueReduction.exchange (maxReduction);
    // A reduction of 0.5 reads about 6 dB. The 1e-6 floor keeps the logarithm finite when the gain
    // reaches zero.
    const double reductionDb = 0.0 - gainToDbFloored (std::max (1.0 - static_cast<double> (maxReduction), 1e-6));
    readings.glueReductionDb.exchange (static_cast<float> (reductionDb));
}
} // namespace velmor::bus
