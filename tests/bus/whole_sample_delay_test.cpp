#include "velmor/common/whole_sample_delay.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <vector>

// The whole-sample delay copies runs of samples at a time; whatever the
// delay and however the audio is cut, it must give what a delay line written
// and read one sample at a time gives.
namespace
{
TEST (WholeSampleDelay, GivesTheSampleBySampleDelaysOutput)
{
    constexpr int length = 3000, maximumDelay = 300;
    velmor::bus::test::Noise noise (17);
    std::vector<float> input (length);
    for (auto& x : input)
        x = noise.uniform();

    for (const int delay : { 0, 1, 2, 61, 150, 299, 300 })
        for (const int firstPiece : { 1, 5, 64 })
        {
            SCOPED_TRACE (::testing::Message() << "delay " << delay << ", first piece " << firstPiece);
            velmor::WholeSampleDelay line;
            line.prepare (2, maximumDelay);
            line.setDelay (delay);

            std::vector<float> expected (input), actual (input);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = i >= static_cast<size_t> (delay) ? input[i - static_cast<size_t> (delay)] : 0.0f;

            for (int start = 0, piece = firstPiece; start < length; start += piece, piece = piece * 13 % 701 + 1)
                line.process (1, actual.data() + start, std::min (piece, length - start));

            int different = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                different += expected[i] != actual[i];
            EXPECT_EQ (different, 0);
        }
}
} // namespace
