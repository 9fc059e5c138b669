// The scoreboard's numbers as the user reads them: the texts of each view
// for given readings, and for known signals run through the processor.

#include "bus_editor_fixture.h"

#include "velmor/bus/editor/scoreboard.h"
#include "velmor/bus/processor/bus_parameters.h"

#include <cmath>
#include <limits>

namespace velmor::testing
{
namespace
{
using velmor::bus::ScoreboardCell;
namespace ids = velmor::bus::ids;

TEST (BusScoreboard, DecibelTexts)
{
    struct Case
    {
        float x;
        const char* text;
    };
    for (const auto& c : { Case { 0.0f, "0.0 dB" }, Case { 3.0f, "+3.0 dB" }, Case { -6.02f, "-6.0 dB" }, Case { -95.0f, "-inf" },
                           Case { -90.0f, "-inf" }, Case { -89.9f, "-89.9 dB" },
                           Case { std::numeric_limits<float>::quiet_NaN(), "-inf" },
                           Case { std::numeric_limits<float>::infinity(), "-inf" } })
        EXPECT_EQ (velmor::bus::formatDecibels (c.x), c.text) << c.x;
}

TEST (BusScoreboard, ViewsShowTheirCellsForGivenReadings)
{
    velmor::bus::BusMeterReadings r; // the values before any audio ran
    using Cells = std::array<ScoreboardCell, 4>;

    EXPECT_EQ (velmor::bus::makeScoreboardCells (0, r, 0),
               (Cells { { { "MAX PEAK", "-100.0 dBFS" }, { "RMS", "-inf" }, { "CREST", "0.0 dB" }, { "CORR", "+1.00" } } }));
    EXPECT_EQ (velmor::bus::makeScoreboardCells (1, r, 0),
               (Cells { { { "LUFS M", "-inf LUFS" }, { "LUFS S", "-inf LUFS" }, { "LUFS I", "-inf LUFS" }, { "GR", "0.0 dB" } } }));
    EXPECT_EQ (velmor::bus::makeScoreboardCells (2, r, 0),
               (Cells { { { "CORR", "+1.00" }, { "WIDTH", "-inf" }, { "BALANCE", "0.0 dB" }, { "PRE LINK", "LOCAL" } } }));

    r.correlation.store (0.0f);
    r.momentaryLufs.store (-90.0f);
    r.shortTermLufs.store (-89.96f);
    r.glueReductionDb.store (2.345f);
    EXPECT_EQ (velmor::bus::makeScoreboardCells (0, r, 0)[3].value, "+0.00");
    EXPECT_EQ (velmor::bus::makeScoreboardCells (1, r, 0)[0].value, "-inf LUFS");
    EXPECT_EQ (velmor::bus::makeScoreboardCells (1, r, 0)[1].value, "-90.0 LUFS");
    EXPECT_EQ (velmor::bus::makeScoreboardCells (1, r, 0)[3].value, "2.3 dB");

    r.correlation.store (-0.5f);
    EXPECT_EQ (velmor::bus::makeScoreboardCells (2, r, 0)[0].value, "-0.50");
    EXPECT_EQ (velmor::bus::makeScoreboardCells (2, r, -1)[3].value, "LOCAL");
    EXPECT_EQ (velmor::bus::makeScoreboardCells (2, r, 3)[3].value, "3");

    // A view parameter outside 0..2 is held to it.
    EXPECT_EQ (velmor::bus::meterViewFrom (7.0f), 2);
    EXPECT_EQ (velmor::bus::meterViewFrom (-1.0f), 0);
}

// The number a cell shows, as the user reads it (a leading "+" allowed).
double shownNumber (const juce::String& text)
{
    return text.trimCharactersAtStart ("+").getDoubleValue();
}

class ScoreboardSignalTest : public BusEditorTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    // Runs seconds of a stereo 997 Hz sine (right = rightGain x left) through
    // the host-bypassed bus, whose meters read its latency-aligned input, as
    // the side meters and scoreboard do on a bypassed track. The meters are
    // reset after the first second, so the switch into bypass is not counted.
    void play (double peakDbfs, float rightGain, double seconds)
    {
        processor->prepareToPlay (rate, block);
        const float amplitude = (float) std::pow (10.0, peakDbfs / 20.0);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const int blocks = (int) std::lround ((seconds + 1.0) * rate / block);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto n = (double) (b * block + i);
                const float v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * n / rate);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, rightGain * v);
            }
            processor->processBlockBypassed (buffer, midi);

            if (b == (int) (rate / block))
                clickNow (button ("SCOREBOARD RESET"));
        }
        tick();
    }

    juce::String shown (int view, int cell)
    {
        set (ids::meterView, (float) view);
        return editor->getScoreboardCells()[(size_t) cell].value;
    }
};

TEST_F (ScoreboardSignalTest, ASineAtMinus23DbfsReadsItsLevelAndLoudness)
{
    editor = openEditor();
    play (-23.0, 1.0f, 6.0);

    EXPECT_EQ (shown (0, 0), "-23.0 dBFS");
    EXPECT_NEAR (shownNumber (shown (0, 1)), -26.0, 0.15) << shown (0, 1).toStdString(); // RMS of a sine: 3 dB below its peak
    EXPECT_NEAR (shownNumber (shown (0, 2)), 3.0, 0.15) << shown (0, 2).toStdString();
    EXPECT_TRUE (shown (0, 2).endsWith (" dB"));

    for (int cell = 0; cell < 3; ++cell)
    {
        const auto text = shown (1, cell);
        SCOPED_TRACE (text.toStdString());
        EXPECT_TRUE (text.endsWith (" LUFS"));
        EXPECT_NEAR (shownNumber (text), -23.0, 0.15);
    }
    EXPECT_EQ (shown (1, 3), "0.0 dB"); // no glue while bypassed
    EXPECT_EQ (shown (2, 3), "LOCAL");
}

TEST_F (ScoreboardSignalTest, AMonoSignalHasFullCorrelationNoWidthAndNoBalance)
{
    editor = openEditor();
    play (-12.0, 1.0f, 2.0);

    EXPECT_EQ (shown (2, 0), "+1.00");
    EXPECT_EQ (shown (0, 3), "+1.00");
    // No side at all: the width reads at the bottom of its scale.
    const auto width = shown (2, 1);
    EXPECT_TRUE (width == "-inf" || (width.endsWith (" dB") && shownNumber (width) <= -60.0)) << width.toStdString();
    EXPECT_EQ (shown (2, 2), "0.0 dB");
}

TEST_F (ScoreboardSignalTest, AnOutOfPhaseSignalHasNegativeCorrelationAndAllSide)
{
    editor = openEditor();
    play (-12.0, -1.0f, 2.0);

    EXPECT_EQ (shown (2, 0), "-1.00");
    EXPECT_EQ (shown (2, 2), "0.0 dB");
    EXPECT_TRUE (shown (2, 1).startsWith ("+")) << shown (2, 1).toStdString(); // side far above mid
}

TEST_F (ScoreboardSignalTest, ALouderLeftChannelShowsAsPositiveBalance)
{
    editor = openEditor();
    play (-12.0, 0.5f, 2.0);

    EXPECT_NEAR (shownNumber (shown (2, 2)), 6.0, 0.15) << shown (2, 2).toStdString();
    EXPECT_EQ (shown (2, 0), "+1.00");
}
} // namespace
} // namespace velmor::testing
