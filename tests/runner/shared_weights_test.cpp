// The runners of one process read each model file once: every channel, slot
// and runner that loads the same file shares one weight store, which lives as
// long as any of them holds it.

#include "velmor/runner/nam_quality_slots.h"
#include "runner_documents.h"

#include "engine/container/container_model.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmor::runner;

namespace
{
using nam::test::A2Rate;
using Weights8 = nam::wavenet::a2_fast::A2FastWeights<8>;

std::shared_ptr<const Weights8> weightsOf (const NamQualitySlots& runner, int slot, int channel)
{
    const auto& container = dynamic_cast<const nam::container::ContainerModel&> (*runner.getSlot (slot).getChannel (channel).model);
    return dynamic_cast<const nam::wavenet::a2_fast::A2FastModel<8>&> (container.getSubmodel (1)).getWeights();
}

TEST (SharedWeights, EveryRunnerOfTheSameFilesSharesOneStore)
{
    const runner_test::ModelFile model96 (nam::test::a2ContainerDocument (A2Rate::k96, 601).dump());
    const runner_test::ModelFile model48 (nam::test::a2ContainerDocument (A2Rate::k48, 602).dump());
    auto first = std::make_unique<NamQualitySlots> (false);
    auto second = std::make_unique<NamQualitySlots> (false);
    for (auto* runner : { first.get(), second.get() })
        ASSERT_TRUE (runner->prepare (44100.0, 256, model96.data(), model96.size(), model48.data(), model48.size(), "A2"));

    const auto high = weightsOf (*first, NamQualitySlots::high, 0);
    const auto normal = weightsOf (*first, NamQualitySlots::normal, 0);
    EXPECT_NE (high, normal);
    for (const auto* runner : { first.get(), second.get() })
        for (int channel : { 0, 1 })
        {
            EXPECT_EQ (weightsOf (*runner, NamQualitySlots::high, channel), high);
            EXPECT_EQ (weightsOf (*runner, NamQualitySlots::normal, channel), normal);
        }

    const std::weak_ptr<const Weights8> stillHeld = high;
    first.reset();
    EXPECT_FALSE (stillHeld.expired());
    second.reset();
    EXPECT_EQ (stillHeld.use_count(), 1); // only this test's own copy is left
}
} // namespace
