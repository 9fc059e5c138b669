/*
 * Checks that the bus chain's components, once prepared, run 40 blocks of varying length without
 * any heap allocation, while meter resets, gain-match resets and parameter changes are triggered
 * during the run.
 */
#include "support/allocation/allocation_counter.h"

#include "velmor/bus/bus_meter_readings.h"
#include "velmor/bus/character_section.h"
#include "velmor/bus/glue_compressor.h"
#include "velmor/bus/impulse_response_stage.h"
#include "velmor/bus/output_stage.h"
#include "velmor/common/gain_match.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::bus;

// Every component runs on the audio thread; after preparation none may
// allocate, for any block length up to the prepared one, including meter
// resets and gain-match requests.
TEST (BusAllocations, NoComponentAllocatesAfterPreparation)
{
    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 1024;

    // The impulse response is 4096 samples of seeded noise decaying by a factor of e every 400
    // samples, written as a 96 kHz WAV, so its rate differs from the 48 kHz spec.
    juce::AudioBuffer<float> ir (2, 4096);
    velmor::bus::test::Noise noise (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ir.setSample (ch, i, noise.uniform() * std::exp (-i / 400.0f));
    const auto wav = velmor::bus::test::makeFloatWav (ir, 96000);

    BusMeterReadings readings;
    ImpulseResponseStage impulse;
    CharacterSection character;
    GlueCompressor glue;
    OutputStage output (readings);
    velmor::GainMatch match;

    const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (maximumBlock), 2 };
    impulse.prepare (spec, wav.data(), wav.size());
    character.prepare (spec);
    glue.prepare (spec, 0.5f);
    output.prepare (spec, 0.0f);
    match.prepare (spec, -12.0f, 12.0f);

    juce::AudioBuffer<float> audio (2, maximumBlock), dry (2, maximumBlock);
    // The lengths include 1, odd sizes and the full 1024, and the cycle repeats five times over
    // the 40 rounds.
    const int lengths[] { 1024, 17, 512, 1, 1000, 333, 1024, 64 };

    // Counting starts only after all preparation and buffer setup, so only allocations made during
    // processing are counted.
    nam::test::CountAllocations counter;
    for (int round = 0; round < 40; ++round)
    {
        const int n = lengths[round % std::size (lengths)];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                audio.setSample (ch, i, 0.5f * noise.uniform());
                dry.setSample (ch, i, audio.getSample (ch, i));
            }

        // The resets are requested inside the counted loop, so handling them must not allocate
        // either.
        if (round == 10)
            output.requestMeterReset();
        if (round == 20)
            match.requestReset();

        match.applyResetRequest();
        // Arming from round 5, dropping the breathe depth at round 30 and alternating the glue
        // target every round make parameter changes happen while allocations are counted.
        match.arm (round >= 5);
        character.getBreatheGain().setDepth (round < 30 ? 0.35f : 0.0f);
        character.getBreatheGain().setSagTarget (0.3f);
        glue.setGlueTarget (round % 2 ? 0.9f : 0.2f);

        // The view covers only the first n samples, as a shorter host block would.
        auto view = juce::dsp::AudioBlock<float> (audio).getSubBlock (0, static_cast<size_t> (n));
        const juce::dsp::ProcessContextReplacing<float> context (view);
        impulse.process (context, 0.7f);
        character.process (context, { 0.7f, 0.5f, 1.3f });
        glue.process (context, { 0.5f, 1.3f, true, 250.0f }, readings);
        const double energy = output.processOutputStage (view, n, -1.0f, 1.0, { 0.5, 0.5 }, 0.5f, { 0.5f, 0.5f });
        match.measureAgainst (dry, 0, n, 2, energy, -1.0f);

        const juce::dsp::AudioBlock<const float> input (audio);
        output.updateBypassedMeters (input.getSubBlock (0, static_cast<size_t> (n)), dry, n);
    }
    // A non-zero count means some component allocated after preparation.
    EXPECT_EQ (counter.stop(), 0);
}
} // namespace
