// The embedded models in the model runner, as both processors prepare them.

#include "velmor/resources/bus_resources.h"
#include "velmor/resources/pre_models.h"
#include "velmor/runner/nam_quality_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace velmor::runner;

namespace
{
using velmor::resources::ModelRate;

// Parameterised fixture with no members of its own; each test below runs once per host rate from
// the instantiation at the end and reads that rate through GetParam().
class RunnerAtHostRate : public testing::TestWithParam<double>
{
};

// After preparation the runner's idle output is exactly zero, whatever the
// host rate (resampled or native) and whichever slot plays.
void expectCentredIdleOutput (NamQualitySlots& runner, int slot)
{
    // Two channels of 512 samples match the maxBlock of 512 that both tests pass to prepare, so no
    // block is refused for its length.
    juce::AudioBuffer<float> block (2, 512);
    // Four blocks in a row show that the zero output holds after the first block as well. The
    // buffer is cleared before each block because process writes its result in place.
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        // An ASSERT inside a void helper returns from the helper only, but the failure still marks
        // the calling test as failed.
        ASSERT_TRUE (runner.process (block, 2, slot, false));
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < block.getNumSamples(); ++s)
                ASSERT_EQ (block.getSample (ch, s), 0.0f) << "slot " << slot << " channel " << ch << " sample " << s;
    }
}

TEST_P (RunnerAtHostRate, ChannelStripPreparesEveryCircuitAndCentresItsIdleOutput)
{
    // Runs over every circuit index from 0 to numPreCircuits - 1. SCOPED_TRACE names the index in
    // any failure.
    for (int index = 0; index < velmor::resources::numPreCircuits; ++index)
    {
        SCOPED_TRACE (index);
        const auto model96 = velmor::resources::preModel (index, ModelRate::rate96k);
        const auto model48 = velmor::resources::preModel (index, ModelRate::rate48k);
        // False gives the channel-strip form, which has no ECO slot. A fresh runner for each
        // circuit keeps one circuit's state from reaching the next.
        auto runner = std::make_unique<NamQualitySlots> (false);
        // If preparation fails, the message shows the last error text of both the HIGH slot and
        // the NORMAL slot.
        ASSERT_TRUE (runner->prepare (GetParam(), 512, model96.data, static_cast<std::size_t> (model96.size),
                                      model48.data, static_cast<std::size_t> (model48.size), "circuit"))
            << runner->getSlot (NamQualitySlots::high).getLastError() << runner->getSlot (NamQualitySlots::normal).getLastError();
        expectCentredIdleOutput (*runner, NamQualitySlots::high);
    }
}

TEST_P (RunnerAtHostRate, MixBusPreparesItsTransformerInEverySlot)
{
    const auto model96 = velmor::resources::busTransformerModel (ModelRate::rate96k);
    const auto model48 = velmor::resources::busTransformerModel (ModelRate::rate48k);
    // The bus form (true) has all three slots, so each one is checked. A fresh runner per slot
    // makes the first block play that slot at once, without a switch.
    for (int slot : { NamQualitySlots::eco, NamQualitySlots::normal, NamQualitySlots::high })
    {
        auto runner = std::make_unique<NamQualitySlots> (true);
        ASSERT_TRUE (runner->prepare (GetParam(), 512, model96.data, static_cast<std::size_t> (model96.size),
                                      model48.data, static_cast<std::size_t> (model48.size), "M600-ST transformer"));
        expectCentredIdleOutput (*runner, slot);
    }
}

// The name generator turns each rate into an integer string, so 44100.0 gives a test name ending
// in 44100.
INSTANTIATE_TEST_SUITE_P (HostRates, RunnerAtHostRate, testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string (static_cast<int> (info.param)); });
} // namespace
