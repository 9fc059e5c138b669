// Parameters as a host sees them: the list, ids, names, defaults and texts,
// the text conversions both ways, and automation while audio plays.
#include "conformance/conformance_fixture.h"

#include <cmath>
#include <random>
#include <set>

namespace velmor::conformance
{
namespace
{
using ParameterTest = ConformanceTest;

TEST_P (ParameterTest, TheHostListsTheTableWithItsIdsNamesDefaultsAndTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (instance->getBypassParameter(), nullptr) << "the host's bypass switch";

    const auto parameters = testing::ownParameters (*instance);
    ASSERT_EQ (parameters.size(), (int) module().parameters.size());

    std::set<juce::String> ids;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = module().parameters[static_cast<size_t> (i)];
        auto* parameter = parameters[i];
        SCOPED_TRACE (row.name);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostParameterId (row.id)) << row.id;
        EXPECT_TRUE (ids.insert (hosted->getParameterID()).second) << "id used twice";
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_NEAR (parameter->getDefaultValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_NEAR (parameter->getValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_EQ (parameter->getText (0.0f, 100), row.lowest);
        EXPECT_EQ (parameter->getText (1.0f, 100), row.highest);
        EXPECT_EQ (parameter->getText (row.defaultNormalised, 100), row.atDefault);
    }
}

// Normalised value -> text -> normalised value: the text read back shows the
// same text again (a host's typed-in value lands where it was shown), a
// stepped parameter lands exactly on its step, and shown numbers never fall
// as the normalised value rises.
TEST_P (ParameterTest, EveryValueSurvivesTheTripThroughItsText)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    for (auto* parameter : testing::ownParameters (*instance))
    {
        SCOPED_TRACE (parameter->getName (100));
        const bool stepped = parameter->isDiscrete() || parameter->isBoolean();
        const int points = stepped ? parameter->getNumSteps() : 401;
        ASSERT_GE (points, 2);
        ASSERT_LE (points, 1000);

        double previousNumber = -1.0e300;
        for (int p = 0; p < points; ++p)
        {
            const float value = (float) p / (float) (points - 1);
            const auto text = parameter->getText (value, 100);
            ASSERT_FALSE (text.isEmpty()) << value;
            const float back = parameter->getValueForText (text);
            EXPECT_EQ (parameter->getText (back, 100), text) << "at " << value;
            if (stepped)
            {
                EXPECT_NEAR (back, value, 1.0e-5f) << text;
            }
            if (! stepped && text.containsOnly ("-0123456789."))
            {
                const double number = text.getDoubleValue();
                EXPECT_GE (number, previousNumber) << text << " at " << value;
                previousNumber = number;
            }
        }
    }
}

// Each parameter swept and jumped between its ends while the other stay at
// their defaults, then all of them changed at random every block: the output
// stays finite throughout.
TEST_P (ParameterTest, AutomatingEveryParameterDuringPlaybackKeepsTheOutputFinite)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto instance = createInstance (rate, block);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, rate, block));
    const auto parameters = testing::ownParameters (*instance);

    constexpr int blocksPerParameter = 24;
    constexpr int randomBlocks = 160;
    const int blocks = parameters.size() * blocksPerParameter + randomBlocks;
    auto input = programme (2, blocks * block, rate);
    // Hot input: +12 dB over the programme.
    for (auto& channel : input)
        for (auto& x : channel)
            x *= 4.0f;

    std::mt19937 random (23u);
    const auto output = render (*instance, input, { block }, [&] (long position) {
        const int b = static_cast<int> (position / block);
        if (b < parameters.size() * blocksPerParameter)
        {
            auto* parameter = parameters[b / blocksPerParameter];
            const int step = b % blocksPerParameter;
            // A ramp up over 16 blocks, then jumps between the ends, then home.
            const float value = step < 16 ? (float) step / 15.0f : step < 22 ? (float) (step % 2) : parameter->getDefaultValue();
            parameter->setValue (value);
        }
        else
        {
            for (auto* parameter : parameters)
                parameter->setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
        }
    });

    const long bad = firstNonFinite (output);
    EXPECT_EQ (bad, -1) << "non-finite output in block " << bad / block;
    EXPECT_GT (energy (output), 0.0);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Conformance, ParameterTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
