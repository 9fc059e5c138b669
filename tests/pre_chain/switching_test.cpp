// Switching anything while audio plays never clicks: circuit, quality (NORMAL
// and HIGH, eco), host bypass and low cut, under a sine and a kick-drum-like
// signal. A click is a step: the largest sample-to-sample step of the output
// around the switch stays within what the same signal has when nothing is
// switched, taken from the unswitched outputs before and after the change.

#include "strip_harness.h"
#include "support/test_case_names.h"

#include <gtest/gtest.h>

using namespace velmor::pre;
using namespace velmor::pre::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double switchTime = 0.31;
constexpr double length = 0.75;

struct SwitchCase
{
    const char* name;
    std::function<void (Strip&)> before;
    std::function<void (Strip&)> after;
};

std::vector<SwitchCase> switchCases()
{
    return {
        { "circuit 12 to TR", [] (Strip& s) { s.parameters.model = 0.0f; }, [] (Strip& s) { s.parameters.model = 1.0f; } },
        { "circuit GR to P1", [] (Strip& s) { s.parameters.model = 2.0f; }, [] (Strip& s) { s.parameters.model = 3.0f; } },
        { "quality NORMAL to HIGH", [] (Strip& s) { s.parameters.realtimeQuality = 0.0f; }, [] (Strip& s) { s.parameters.realtimeQuality = 1.0f; } },
        { "quality HIGH to NORMAL", [] (Strip& s) { s.parameters.realtimeQuality = 1.0f; }, [] (Strip& s) { s.parameters.realtimeQuality = 0.0f; } },
        // "P1" hears its model alone, so the neural stage leaving or
        // returning changes the most there.
        { "eco on", [] (Strip& s) { s.parameters.model = 3.0f; s.parameters.eco = false; }, [] (Strip& s) { s.parameters.eco = true; } },
        { "eco off", [] (Strip& s) { s.parameters.model = 3.0f; s.parameters.eco = true; }, [] (Strip& s) { s.parameters.eco = false; } },
        { "bypass on", [] (Strip& s) { s.bypassed = false; }, [] (Strip& s) { s.bypassed = true; } },
        { "bypass off", [] (Strip& s) { s.bypassed = true; }, [] (Strip& s) { s.bypassed = false; } },
        { "low cut on", [] (Strip& s) { s.parameters.lowCutEnabled = false; },
          [] (Strip& s) { s.parameters.lowCutEnabled = true; s.parameters.lowCutFrequency = 120.0f; } },
        { "low cut off", [] (Strip& s) { s.parameters.lowCutEnabled = true; s.parameters.lowCutFrequency = 120.0f; },
          [] (Strip& s) { s.parameters.lowCutEnabled = false; } },
    };
}

Signal playWith (const Signal& input, const std::function<void (Strip&)>& setup, const std::function<void (Strip&)>& change)
{
    auto strip = std::make_unique<Strip>();
    setup (*strip);
    strip->prepare (rate);
    const long at = samples (rate, switchTime);
    return strip->play (input, 512, [&] (long pos, Strip& s) {
        if (change && pos <= at && at < pos + 512)
            change (s);
    });
}

struct NamedSignal
{
    const char* name;
    Signal signal;
};
} // namespace

class Switching : public ::testing::TestWithParam<int>
{
};

TEST_P (Switching, NoClickUnderSineOrKicks)
{
    const auto c = switchCases()[static_cast<size_t> (GetParam())];
    const NamedSignal signals[] { { "sine", sine (rate, length, 110.0, 0.3f) }, { "kicks", kicks (rate, length, 0.5f) } };
    const long from = samples (rate, switchTime) - 512;
    const long to = samples (rate, length);

    for (const auto& s : signals)
    {
        const auto before = playWith (s.signal, c.before, {});
        const auto after = playWith (s.signal, c.after, {});
        const auto switched = playWith (s.signal, c.before, c.after);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float bound = 1.5f * std::max (largestStep (before[ch], from, to), largestStep (after[ch], from, to));
            EXPECT_LE (largestStep (switched[ch], from, to), bound) << c.name << " with " << s.name << ", channel " << ch;
            EXPECT_GT (peak (switched[ch], to - 4800, to), 0.01f) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Changes, Switching, ::testing::Range (0, static_cast<int> (switchCases().size())),
                          velmor::test::caseNamesFrom (switchCases));
