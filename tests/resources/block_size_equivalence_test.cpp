// The embedded models give the same output, bit for bit, whatever the host's
// block size: every model at every width, with width changes and long constant
// stretches (the fast model's shortcut), and the channel strip's runner with
// its converters, slot switches and priming. The expected outputs are stored
// as hashes of the output bits, taken from the fast model as it computed
// before its buffers stopped growing with the block; a change in any sample's
// arithmetic shows up here.

#include "velmor/resources/pre_models.h"
#include "velmor/common/cpu_features.h"

#include "engine/container/container_model.h"
#include "velmor/engine/model_loading.h"
#include "engine/wavenet/a2_fast/a2_fast_kernels.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "velmor/runner/nam_quality_slots.h"
#include "support/a2_fast_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace velmor::runner;

namespace
{
using velmor::resources::ModelRate;

const int hostBlocks[] = { 1, 31, 64, 512, 4096, 8192 };

// FNV-1a over the bit patterns of the samples.
class OutputHash
{
public:
    void add (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            for (int b = 0; b < 4; ++b)
            {
                value ^= (bits >> (8 * b)) & 0xffu;
                value *= 0x100000001b3ull;
            }
        }
    }
    void add (const std::vector<float>& samples) { add (samples.data(), static_cast<int> (samples.size())); }
    std::uint64_t get() const { return value; }

private:
    std::uint64_t value = 0xcbf29ce484222325ull;
};

std::string hex (std::uint64_t value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "0x%016" PRIx64, value);
    return text;
}

std::vector<int> blocksOf (int total, int block)
{
    std::vector<int> sizes (static_cast<size_t> (total / block), block);
    if (total % block != 0)
        sizes.push_back (total % block);
    return sizes;
}

void useKernels (nam::DSP& model, bool baseline)
{
    auto& container = dynamic_cast<nam::container::ContainerModel&> (model);
    for (std::size_t i = 0; i < container.getNumSubmodels(); ++i)
    {
        auto& submodel = container.getSubmodel (i);
        if (auto* m3 = dynamic_cast<nam::wavenet::a2_fast::A2FastModel<3>*> (&submodel))
            m3->useBaselineKernels (baseline);
        else
            dynamic_cast<nam::wavenet::a2_fast::A2FastModel<8>&> (submodel).useBaselineKernels (baseline);
    }
}

//==============================================================================
struct ModelCase
{
    int circuit;
    ModelRate rate;
    std::uint64_t avx2;     // expected output hash with the AVX2 kernels
    std::uint64_t baseline; // and with the kernels for every x86-64 CPU
};

// Full width, then the small width, then full width again (each change resets
// the newly chosen sub-model); each part is music, a constant stretch longer
// than the model's memory, and music again.
std::uint64_t modelOutputHash (const velmor::resources::EmbeddedFile& file, double rate, int block, bool baseline)
{
    const auto* bytes = static_cast<const char*> (file.data);
    auto model = nam::load_model (nlohmann::json::parse (bytes, bytes + file.size), false);
    useKernels (*model, baseline);
    model->reset (rate, block);

    auto& slimmable = dynamic_cast<nam::SlimmableModel&> (*model);
    OutputHash hash;
    std::uint32_t seed = 3;
    for (double width : { 1.0, 0.0, 1.0 })
    {
        slimmable.setWidth (width);
        auto input = nam::test::a2TestSignal (1500, seed++);
        input.resize (input.size() + static_cast<size_t> (model->getWarmUpSamples() + 1500), 0.3f);
        const auto tail = nam::test::a2TestSignal (700, seed++);
        input.insert (input.end(), tail.begin(), tail.end());
        hash.add (nam::test::processInBlocks (*model, input, blocksOf (static_cast<int> (input.size()), block)));
    }
    return hash.get();
}

class EmbeddedModelAtEveryBlockSize : public testing::TestWithParam<ModelCase>
{
};

TEST_P (EmbeddedModelAtEveryBlockSize, GivesTheReferenceOutput)
{
    const auto c = GetParam();
    const auto file = velmor::resources::preModel (c.circuit, c.rate);
    ASSERT_NE (file.data, nullptr);
    const double rate = c.rate == ModelRate::rate96k ? 96000.0 : 48000.0;

    for (bool baseline : { false, true })
    {
        if (! baseline && ! velmor::cpuHasAvx2AndFma())
            continue;
        for (int block : hostBlocks)
            EXPECT_EQ (hex (modelOutputHash (file, rate, block, baseline)), hex (baseline ? c.baseline : c.avx2))
                << "block " << block << (baseline ? ", baseline kernels" : ", AVX2 kernels");
    }
}

const ModelCase modelCases[] = {
    { 0, ModelRate::rate48k, 0x147d1131038d3b5eull, 0x2aff9aab88946e0full },
    { 0, ModelRate::rate96k, 0x2940e8480cd46706ull, 0xa0284802d3720219ull },
    { 1, ModelRate::rate48k, 0x531aa4f76fad2bfaull, 0xf557a2b2eb158bb3ull },
    { 1, ModelRate::rate96k, 0xbbc2398601d90310ull, 0x8aeb0161813d05d4ull },
    { 2, ModelRate::rate48k, 0xd6388f103dc0172dull, 0x8a95d27a3fe97fabull },
    { 2, ModelRate::rate96k, 0x98353da1b266ed00ull, 0xb04d695dee80cca3ull },
    { 3, ModelRate::rate48k, 0x6fb8b62e71ebbce1ull, 0xff8f8792fac309d1ull },
    { 3, ModelRate::rate96k, 0x9c0cb80b52c9e01bull, 0x4fa1fa31f8b045e4ull },
    { 4, ModelRate::rate48k, 0x977ebade35f6cb40ull, 0x045e8074a794f87eull },
    { 4, ModelRate::rate96k, 0xba3e15d3b033587full, 0x4cb7430352212a89ull },
    { 5, ModelRate::rate48k, 0xda8881444c25e4d7ull, 0x4b6ec5b7ea3d8435ull },
    { 5, ModelRate::rate96k, 0x383beae829a9903bull, 0xdd37a5934ce20c81ull },
    { 6, ModelRate::rate48k, 0x32e30475bf1925f2ull, 0xf1658006009c217full },
    { 6, ModelRate::rate96k, 0x9ca08b24ddd178b0ull, 0xe1d7ee8805809543ull },
    { 7, ModelRate::rate48k, 0xcb253464d01983a4ull, 0xbdef8147673b7a38ull },
    { 7, ModelRate::rate96k, 0x711f5de808577f47ull, 0x88a547bbc04034c7ull },
};

INSTANTIATE_TEST_SUITE_P (EmbeddedFiles, EmbeddedModelAtEveryBlockSize, testing::ValuesIn (modelCases),
                          [] (const testing::TestParamInfo<ModelCase>& info) {
                              return "Circuit" + std::to_string (info.param.circuit)
                                     + (info.param.rate == ModelRate::rate96k ? "At96k" : "At48k");
                          });

//==============================================================================
struct RunnerCase
{
    double hostRate;
    int block;
    std::uint64_t avx2; // expected output hash with the AVX2 kernels
};

// The channel strip's runner for circuit "73": NORMAL, a realtime switch to
// HIGH (warm-up and crossfade) with a constant stretch during HIGH, then a
// priming switch back to NORMAL. Requests follow the block in which their
// time falls, so the output depends on the block size, but for one block
// size it must not change.
std::uint64_t runnerOutputHash (double hostRate, int block)
{
    const auto model96 = velmor::resources::preModel (4, ModelRate::rate96k);
    const auto model48 = velmor::resources::preModel (4, ModelRate::rate48k);
    auto runner = std::make_unique<NamQualitySlots> (false);
    EXPECT_TRUE (runner->prepare (hostRate, block, model96.data, static_cast<std::size_t> (model96.size),
                                  model48.data, static_cast<std::size_t> (model48.size), "73"));

    const int total = static_cast<int> (hostRate);
    const auto at = [hostRate] (double seconds) { return static_cast<int> (seconds * hostRate); };
    auto left = nam::test::a2TestSignal (total, 21);
    auto right = nam::test::a2TestSignal (total, 22);
    std::fill (left.begin() + at (0.5), left.begin() + at (0.75), 0.2f);
    std::fill (right.begin() + at (0.5), right.begin() + at (0.75), -0.1f);

    OutputHash hash;
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (int n : blocksOf (total, block))
    {
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + position, n);
        buffer.copyFrom (1, 0, right.data() + position, n);
        const bool priming = position >= at (0.8);
        const int slot = position >= at (0.3) && ! priming ? NamQualitySlots::high : NamQualitySlots::normal;
        EXPECT_TRUE (runner->process (buffer, 2, slot, priming));
        hash.add (buffer.getReadPointer (0), n);
        hash.add (buffer.getReadPointer (1), n);
        position += n;
    }
    return hash.get();
}

class ChannelStripRunnerAtEveryBlockSize : public testing::TestWithParam<RunnerCase>
{
};

TEST_P (ChannelStripRunnerAtEveryBlockSize, GivesTheReferenceOutput)
{
    if (! velmor::cpuHasAvx2AndFma())
        GTEST_SKIP() << "the stored runner outputs are those of the AVX2 kernels";
    const auto c = GetParam();
    EXPECT_EQ (hex (runnerOutputHash (c.hostRate, c.block)), hex (c.avx2));
}

const RunnerCase runnerCases[] = {
    { 44100.0, 1, 0xa6bf160e562a526dull },
    { 44100.0, 31, 0x7bcd97a226513f84ull },
    { 44100.0, 64, 0x9e467b124405ff52ull },
    { 44100.0, 512, 0x73bd9be592114582ull },
    { 44100.0, 4096, 0x43c98fcf446a6f1dull },
    { 44100.0, 8192, 0x544a09f2e3af65a1ull },
    { 48000.0, 1, 0x187423d88e592dd3ull },
    { 48000.0, 31, 0x8433df97da3e67b5ull },
    { 48000.0, 64, 0x849f96b602423be3ull },
    { 48000.0, 512, 0x527e5900200961bbull },
    { 48000.0, 4096, 0x9645d1b92c84423cull },
    { 48000.0, 8192, 0xa6565509ea5bd590ull },
};

INSTANTIATE_TEST_SUITE_P (HostRatesAndBlocks, ChannelStripRunnerAtEveryBlockSize, testing::ValuesIn (runnerCases),
                          [] (const testing::TestParamInfo<RunnerCase>& info) {
                              return "At" + std::to_string (static_cast<int> (info.param.hostRate)) + "Block"
                                     + std::to_string (info.param.block);
                          });
} // namespace
