#include "engine/dsp.h"

#include <gtest/gtest.h>

TEST (Dsp, RejectsNonPositiveChannelCounts)
{
    EXPECT_THROW (nam::DSP (0, 1, 48000.0), std::runtime_error);
}
