#include "support/allocation/allocation_counter.h"
#include "velmor/engine/model_loading.h"
#include "velmor/engine/slimmable_model.h"
#include "engine/test_hooks/a2_documents.h"
#include "support/wavenet_documents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
// An 8-channel slimmable WaveNet with widths 3 and 8, random weights.
json slimmableDocument()
{
    auto document = nam::test::a2WaveNetDocument (8, nam::test::A2Rate::k48, 17);
    document["config"]["layers"][0]["head"]["kernel_size"] = 1;
    document["config"]["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" },
                                                     { "kwargs", { { "allowed_channels", { 3, 8 } } } } };
    // The head now has one tap instead of 16: drop the extra head weights
    // (stored before the head bias and head_scale).
    auto& weights = document["weights"];
    const auto end = weights.size();
    json trimmed = json::array();
    for (std::size_t i = 0; i < end; ++i)
    {
        const bool extraHeadTap = i >= end - 2 - 16 * 8 && i < end - 2 && (i - (end - 2 - 16 * 8)) % 16 != 15;
        if (! extraHeadTap)
            trimmed.push_back (weights[i]);
    }
    weights = trimmed;
    return document;
}

struct Case
{
    std::string name;
    json document;
};

class WidthChangeAllocation : public testing::TestWithParam<Case>
{
};
} // namespace

// The block that installs a model of another width allocates nothing: the
// model was built, sized and warmed up when the width was set.
TEST_P (WidthChangeAllocation, ProcessingAcrossWidthChanges)
{
    constexpr int block = 128;
    auto model = nam::load_model (GetParam().document);
    auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get());
    ASSERT_NE (slimmable, nullptr);
    model->reset (48000.0, block);

    std::vector<float> in (block, 0.1f), out (block, 0.0f);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };

    for (double width : { 0.0, 1.0, 0.0 })
    {
        slimmable->setWidth (width);
        nam::test::CountAllocations counter;
        for (int n : { block, 1, 37, block })
            model->process (inputs, outputs, n);
        EXPECT_EQ (counter.stop(), 0) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P (Models, WidthChangeAllocation,
                          testing::Values (Case { "SlimmableWaveNet", slimmableDocument() },
                                           Case { "Container", nam::test::a2ContainerDocument (nam::test::A2Rate::k48, 5) }),
                          [] (const testing::TestParamInfo<Case>& info) { return info.param.name; });
