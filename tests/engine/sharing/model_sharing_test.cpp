// Model files are read once per process: every model made from the same bytes
// shares one weight store, the last holder frees it, and loading from several
// threads at once is safe (this binary also runs under ThreadSanitizer).

#include "engine/container/container_model.h"
#include "velmor/engine/model_loading.h"
#include "velmor/engine/shared_model_file.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using nam::test::A2Rate;
using nam::wavenet::a2_fast::A2FastModel;
using Weights8 = nam::wavenet::a2_fast::A2FastWeights<8>;
using Weights3 = nam::wavenet::a2_fast::A2FastWeights<3>;

// Each test reads its own bytes, so no test sees another's files.
std::string containerFile (std::uint32_t seed)
{
    return nam::test::a2ContainerDocument (A2Rate::k48, seed).dump();
}

std::shared_ptr<const nam::SharedModelFile> share (const std::string& bytes)
{
    auto file = nam::share_model_file (bytes.data(), bytes.size());
    EXPECT_NE (file->prototype, nullptr);
    return file;
}

const nam::container::ContainerModel& asContainer (const nam::DSP& model)
{
    return dynamic_cast<const nam::container::ContainerModel&> (model);
}

std::shared_ptr<const Weights8> wideWeights (const nam::DSP& model)
{
    return dynamic_cast<const A2FastModel<8>&> (asContainer (model).getSubmodel (1)).getWeights();
}

std::shared_ptr<const Weights3> narrowWeights (const nam::DSP& model)
{
    return dynamic_cast<const A2FastModel<3>&> (asContainer (model).getSubmodel (0)).getWeights();
}

TEST (ModelSharing, ModelsOfTheSameBytesShareOneWeightStore)
{
    const auto bytes = containerFile (501);
    const std::string copy = bytes; // the same file at another address
    const auto first = share (bytes);
    const auto second = share (copy);
    EXPECT_EQ (first, second);

    const auto a = first->prototype->instantiate();
    const auto b = second->prototype->instantiate();
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (wideWeights (*a), wideWeights (*b));
    EXPECT_EQ (narrowWeights (*a), narrowWeights (*b));
    EXPECT_EQ (a->getLoudness(), -18.0);

    const auto other = share (containerFile (502));
    EXPECT_NE (other, first);
    EXPECT_NE (wideWeights (*other->prototype->instantiate()), wideWeights (*a));
}

// Each model keeps only its own state: two models of one file fed different
// signals do not disturb each other.
TEST (ModelSharing, ModelsKeepTheirOwnState)
{
    const auto file = share (containerFile (503));
    auto a = file->prototype->instantiate();
    auto b = file->prototype->instantiate();
    auto alone = file->prototype->instantiate();
    for (auto* model : { a.get(), b.get(), alone.get() })
    {
        model->setWarmUpOnReset (false);
        model->reset (48000.0, 64);
    }

    std::vector<float> signal (64), noise (64), outA (64), outB (64), outAlone (64);
    for (int i = 0; i < 64; ++i)
    {
        signal[static_cast<size_t> (i)] = 0.01f * static_cast<float> (i % 17);
        noise[static_cast<size_t> (i)] = 0.02f * static_cast<float> ((i * 7) % 13) - 0.1f;
    }
    for (int block = 0; block < 20; ++block)
    {
        float* in[] = { signal.data() };
        float* other[] = { noise.data() };
        float* oa[] = { outA.data() };
        float* ob[] = { outB.data() };
        float* oalone[] = { outAlone.data() };
        a->process (in, oa, 64);
        b->process (other, ob, 64);
        alone->process (in, oalone, 64);
        ASSERT_EQ (outA, outAlone) << "block " << block;
    }
}

long wideNetworkRuns (const nam::DSP& model)
{
    return dynamic_cast<const A2FastModel<8>&> (asContainer (model).getSubmodel (1)).getNetworkRunCount();
}

// The first model of a file to warm up computes the warm-up; later ones take
// the settled state over. They end exactly where a computed warm-up ends, in
// their histories, their output and their constant-input count, whatever
// their block size (blocks of 37 never take the eight-channel shortcut).
TEST (ModelSharing, WarmUpTakenOverMatchesAComputedOne)
{
    const auto bytes = containerFile (510);
    const auto file = share (bytes);
    auto first = file->prototype->instantiate();
    first->reset (48000.0, 64);

    for (int block : { 64, 100, 37 })
    {
        SCOPED_TRACE (block);
        auto takenOver = file->prototype->instantiate();
        auto computed = nam::load_model (nlohmann::json::parse (bytes)); // weights of its own
        takenOver->reset (48000.0, block);
        computed->reset (48000.0, block);
        EXPECT_EQ (wideNetworkRuns (*takenOver), wideNetworkRuns (*computed));

        // Silence first (the shortcut's count carries on from the warm-up),
        // then something, then silence again.
        const auto noise = nam::test::a2WaveNetDocument (8, A2Rate::k48, 1).at ("weights").get<std::vector<float>>();
        std::vector<float> signal (2000, 0.0f);
        signal.insert (signal.end(), noise.begin(), noise.begin() + 3000);
        signal.resize (signal.size() + 7000, 0.0f);
        std::vector<float> outTakenOver (block), outComputed (block);
        for (std::size_t done = 0; done + static_cast<std::size_t> (block) <= signal.size(); done += static_cast<std::size_t> (block))
        {
            float* in[] = { signal.data() + done };
            float* a[] = { outTakenOver.data() };
            float* b[] = { outComputed.data() };
            takenOver->process (in, a, block);
            computed->process (in, b, block);
            ASSERT_EQ (outTakenOver, outComputed) << "at sample " << done;
        }
        EXPECT_EQ (wideNetworkRuns (*takenOver), wideNetworkRuns (*computed));
    }
}

class LastHolderFreesTheStore : public testing::TestWithParam<bool>
{
};

TEST_P (LastHolderFreesTheStore, InEitherOrder)
{
    const bool firstGoesFirst = GetParam();
    std::weak_ptr<const Weights8> weights;
    std::weak_ptr<const nam::SharedModelFile> weakFile;
    {
        auto file = share (containerFile (firstGoesFirst ? 504 : 505));
        weakFile = file;
        auto first = file->prototype->instantiate();
        auto second = file->prototype->instantiate();
        weights = wideWeights (*first);
        file.reset();

        // The file is freed with its last holder; the models keep the weights.
        EXPECT_TRUE (weakFile.expired());
        (firstGoesFirst ? first : second).reset();
        EXPECT_FALSE (weights.expired());
        (firstGoesFirst ? second : first).reset();
        EXPECT_TRUE (weights.expired());
    }
}

INSTANTIATE_TEST_SUITE_P (Orders, LastHolderFreesTheStore, testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "FirstMadeFirst" : "SecondMadeFirst"; });

TEST (ModelSharing, AFileIsReadAgainOnceNobodyHoldsIt)
{
    const auto bytes = containerFile (506);
    std::weak_ptr<const nam::SharedModelFile> before = share (bytes);
    EXPECT_TRUE (before.expired());
    const auto again = share (bytes);
    EXPECT_NE (again->prototype->instantiate(), nullptr);
}

TEST (ModelSharing, AFailedFileIsNotKept)
{
    auto document = nam::test::a2ContainerDocument (A2Rate::k48, 507);
    document["config"]["submodels"][1]["model"]["weights"].push_back (0.5);
    const auto bytes = document.dump();

    const auto first = nam::share_model_file (bytes.data(), bytes.size());
    ASSERT_EQ (first->prototype, nullptr);
    ASSERT_NE (first->failure, nullptr);
    EXPECT_THROW (std::rethrow_exception (first->failure), std::runtime_error);
    EXPECT_NE (nam::share_model_file (bytes.data(), bytes.size()), first);

    const std::string notJson = "{ \"version\": ";
    EXPECT_ANY_THROW (nam::share_model_file (notJson.data(), notJson.size()));
}

TEST (ModelSharing, DifferentBytesUnderOneHashAreDifferentFiles)
{
    // Two documents of one length, given one hash as a collision would.
    auto first = containerFile (510), second = containerFile (511);
    const auto length = std::max (first.size(), second.size());
    first.resize (length, ' ');
    second.resize (length, ' ');
    ASSERT_NE (first, second);
    constexpr std::uint64_t collidingHash = 0x5eed;

    const auto a = nam::share_model_file (first.data(), first.size(), collidingHash);
    const auto b = nam::share_model_file (second.data(), second.size(), collidingHash);
    ASSERT_NE (a->prototype, nullptr);
    ASSERT_NE (b->prototype, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (b->bytes, second);
    EXPECT_NE (wideWeights (*a->prototype->instantiate()), wideWeights (*b->prototype->instantiate()));

    // The file kept under the hash is still found for its own bytes.
    EXPECT_EQ (nam::share_model_file (first.data(), first.size(), collidingHash), a);
}

// Threads load two files again and again, make models, run them and drop
// them, all at once; every model of one file computes the same output.
TEST (ModelSharing, LoadingFromSeveralThreadsAtOnceIsSafe)
{
    const std::string files[] = { containerFile (508), containerFile (509) };
    constexpr int threads = 6;
    constexpr int rounds = 12;
    constexpr int block = 32;

    std::vector<std::vector<float>> outputs (threads);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back ([&, t] {
            ready.fetch_add (1);
            while (ready.load() < threads)
                std::this_thread::yield();

            for (int r = 0; r < rounds; ++r)
            {
                const auto& bytes = files[t % 2];
                auto model = nam::instantiate_model (*nam::share_model_file (bytes.data(), bytes.size())->prototype, false);
                model->reset (48000.0, block);
                std::vector<float> in (block, 0.0f), out (block, 0.0f);
                for (int i = 0; i < block; ++i)
                    in[static_cast<size_t> (i)] = 0.05f * static_cast<float> (i % 5);
                float* inputs[] = { in.data() };
                float* outs[] = { out.data() };
                model->process (inputs, outs, block);
                if (r == rounds - 1)
                    outputs[static_cast<size_t> (t)] = out;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    for (int t = 2; t < threads; ++t)
        EXPECT_EQ (outputs[static_cast<size_t> (t)], outputs[static_cast<size_t> (t % 2)]) << "thread " << t;
    EXPECT_NE (outputs[0], outputs[1]);
}
} // namespace
