/*
 * Checks that every activation kind, built from its config, can be applied to a raw float array, a
 * whole Eigen matrix and several matrix views without any heap allocation.
 */
#include "support/allocation/allocation_counter.h"
#include "engine/activations.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace act = nam::activations;
using nlohmann::json;

// Every form of every kind runs on the audio thread, so none may allocate.
TEST (ActivationAllocations, NoFormAllocates)
{
    // Bare names take each kind's default settings, while the two objects set an explicit
    // LeakyReLU slope and three PReLU slopes.
    const std::vector<json> entries {
        "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU", "Hardswish", "LeakyHardtanh", "Softsign",
        { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } },
        { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2, 0.3 } } },
    };

    Eigen::MatrixXf m = Eigen::MatrixXf::Random (12, 40);
    std::vector<float> flat (123, -0.5f);

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.dump());
        // The activation is built before the counter starts, so only the apply calls are counted.
        const auto activation = act::make_activation (act::parse_activation_config (entry));

        nam::test::CountAllocations counter;
        activation->apply (flat.data(), static_cast<long> (flat.size()));
        activation->apply (m);
        // Partial column ranges and an interior block give strided views instead of the whole
        // contiguous matrix.
        activation->apply (m.leftCols (17));
        activation->apply (m.block (0, 0, 12, 40));
        activation->apply (m.block (3, 5, 7, 9));
        EXPECT_EQ (counter.stop(), 0);
    }
}
} // namespace
