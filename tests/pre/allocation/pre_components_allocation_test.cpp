// The components' audio-thread calls allocate nothing once prepared.

#include "../circuit_rows.h"
#include "support/allocation/allocation_counter.h"

#include "velmor/pre/alive_engine.h"
#include "velmor/pre/circuit_equaliser.h"
#include "velmor/pre/colour_kernels.h"
#include "velmor/pre/low_cut_filter.h"
#include "velmor/pre/oversampler_phase_fir.h"
#include "velmor/pre/pre_drive_gain.h"
#include "velmor/pre/stereo_tilt.h"

#include <gtest/gtest.h>

#include <random>

namespace velmor::pre
{
namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

juce::AudioBuffer<float> noise (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    // A fixed seed gives the same input on every run.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}

TEST (PreComponentsAllocation, ProcessingAllocatesNothing)
{
    CircuitEqualiser equaliser;
    equaliser.designCircuitEqualisers (rate);

    const int order = colourOversamplingOrder (rate);
    auto oversampler = makeColourOversampler (2, order);
    oversampler->initProcessing (block);
    // The coefficients are designed at eight times the base rate, 352800 Hz.
    const auto coefficients = makeColourCoefficients (rate * 8.0, rate);
    // One colour state for each of the two channels.
    CircuitColourState states[2] {};
    // The capture buffer is eight blocks long, room for an upsampled block.
    juce::AudioBuffer<float> captureStorage (2, block * 8);

    OversamplerPhaseFir fir;
    fir.prepare ({ rate, static_cast<juce::uint32> (block), 2 }, order);

    LowCutFilter lowCut;
    lowCut.prepare ({ rate, static_cast<juce::uint32> (block), 2 });

    StereoTilt tilt;
    tilt.prepare ({ rate, static_cast<juce::uint32> (block), 2 });

    AliveEngine alive;
    alive.prepare ({ rate, static_cast<juce::uint32> (block), 2 });
    AliveGainDelay aliveDelay (2048);
    aliveDelay.prepare ({ rate, block, 2 });
    aliveDelay.setDelay (300.0f);
    juce::AudioBuffer<float> aliveGains (2, block);

    PreDriveGain preDrive;
    preDrive.prepare ({ rate, static_cast<juce::uint32> (block), 1 }, 300.0);

    auto input = noise (block * 16);
    juce::AudioBuffer<float> work (2, block);

    // Everything prepared above happens before counting starts; only allocations between here and
    // stop() count.
    nam::test::CountAllocations counter;
    for (int b = 0; b < 16; ++b)
    {
        // Kinds cycle 0 to 7, so the 16 blocks visit every circuit twice.
        const int kind = b % 8;
        work.copyFrom (0, 0, input, 0, b * block, block);
        work.copyFrom (1, 0, input, 1, b * block, block);

        // Drive is 12 for the first eight blocks and 0 after, so both the drive-on path and the
        // change to 0 run. The loop applies gains only while update reports them active.
        const bool active = preDrive.update (b < 8 ? 12.0f : 0.0f, block);
        for (int i = 0; active && i < block; ++i)
        {
            const float p = preDrive.nextGain (i);
            // Sample i is scaled on all channels.
            work.applyGain (i, 1, p);
        }

        alive.setCircuitMode (circuitAt (kind));
        alive.setRampTarget (3.0f);
        AliveBlockContext context { work, aliveDelay, aliveGains, true, 2, 1.4f };
        aliveDetectAndCompensateBlock (alive, context);
        // Detection alone runs after detect-and-compensate on the same block, so both paths are
        // counted.
        aliveDetectBlock (alive, context);

        equaliser.processCircuitEqualiser (work, 2, circuitAt (kind));
        juce::dsp::AudioBlock<float> view (work);
        auto up = oversampler->processSamplesUp (view);
        juce::dsp::AudioBlock<float> capture (captureStorage);
        float params[3];
        makeColourKernelParams (circuitAt (kind), 0.5f, params);
        // Every circuit in the automatic build, then again in the baseline one.
        const auto build = b < 8 ? ColourKernelBuild::automatic : ColourKernelBuild::baseline;
        processColourKernelBlock (build, circuitAt (kind), coefficients, up, 2, states, 0.5f, 0.1f, 100.0f, params, &capture);
        oversampler->processSamplesDown (view);

        fir.process (juce::dsp::ProcessContextReplacing<float> (view));

        tilt.setRampTarget (4.0f);
        // The tilt's sign alternates with the kind's parity.
        tilt.setSign (kind % 2 == 0 ? 1.0 : -1.0);
        tilt.process (juce::dsp::ProcessContextReplacing<float> (view));

        // Low cut is off when b % 3 is 0, and its frequency is 20 + 30b, for example 170 Hz at b =
        // 5. The last argument cycles 0, 1, 2.
        lowCut.setParameters (b % 3 != 0, 20.0f + 30.0f * static_cast<float> (b), b % 3);
        lowCut.process (juce::dsp::ProcessContextReplacing<float> (view));
    }
    // Zero allocations across all 16 blocks.
    EXPECT_EQ (counter.stop(), 0);
}
} // namespace
} // namespace velmor::pre
