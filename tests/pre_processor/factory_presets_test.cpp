// The eleven factory sounds, applied as host-notified parameter changes.
#include "processor_test_fixture.h"

#include "velmor/pre/processor/pre_factory_presets.h"

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
// Adds nothing to ProcessorTest; it only gives these tests a suite name of their own.
class FactoryPresetsTest : public ProcessorTest
{
};

// One expected row per factory preset, in the same order as preFactoryPresets, so a row's index is
// also the index passed to applyFactoryPreset.
struct Expected
{
    const char* name;
    // Plain parameter values, as value() reads them: model is the preamp index, lowCutEnabled and
    // alive are 0 or 1, and lowCutSlope is an index from 0 to 2.
    float model, input, headroom, texture, mix, output, lowCutFreq, lowCutEnabled, lowCutSlope, alive;
};

// Row 0 holds exactly the parameter defaults; row 1 differs from it only by alive 0.
const Expected expectedRows[] = {
    { "Init PRE", 0, 0, 20.4f, 100, 100, 0, 50, 0, 1, 1 },
    { "01 - Clean Reference", 0, 0, 20.4f, 100, 100, 0, 50, 0, 1, 0 },
    { "02 - Alive Ready", 0, 0, 20.4f, 100, 100, 0, 50, 0, 1, 1 },
    { "03 - Drum Bite", 0, 8, 9, 140, 100, -6, 30, 1, 0, 1 },
    { "04 - Bass Iron", 1, 6, 10, 130, 100, -4, 50, 0, 1, 1 },
    { "05 - Vocal Body", 4, 5, 12, 120, 100, -3, 65, 1, 2, 1 },
    { "06 - Rounded Edges", 2, 8, 8, 150, 80, -5, 30, 1, 0, 1 },
    { "07 - Acoustic Detail", 3, 3, 16, 110, 100, -2, 65, 1, 2, 1 },
    { "08 - RED Focus", 6, 7, 9, 145, 90, -4, 60, 1, 1, 1 },
    { "09 - Synth Grain", 5, 10, 7, 150, 75, -6, 35, 1, 0, 1 },
    { "10 - Parallel Grit", 7, 16, 4, 150, 45, -8, 50, 1, 0, 1 },
};

TEST_F (FactoryPresetsTest, EachRowGivesItsValuesAndLeavesQualityEcoAndMixLinkAlone)
{
    // A preset added or removed on either side fails here, before the loop could index past the
    // shorter table.
    ASSERT_EQ (velmor::pre::preFactoryPresets.size(), std::size (expectedRows));

    for (int row = 0; row < (int) std::size (expectedRows); ++row)
    {
        const auto& e = expectedRows[row];
        SCOPED_TRACE (e.name);
        EXPECT_STREQ (velmor::pre::preFactoryPresets[(size_t) row].name, e.name);

        // A fresh processor per row, so values left by one preset cannot hide a field that another
        // preset fails to write.
        auto pre = makeProcessor();
        // Something different everywhere first, Gain Match running.
        for (const char* id : { "input", "headroom", "texture", "mix", "output", "lowcutfreq" })
            set (*pre, id, 21.0f);
        set (*pre, "model", 7.0f);
        // Every preset writes lowcut back to 0, whatever its row says, as checked below.
        set (*pre, "lowcut", 5.0f);
        set (*pre, "lowcutenabled", 1.0f);
        // Gain Match is switched on here, and every preset must switch it off again.
        set (*pre, "levelmatch", 1.0f);
        // Eco, mix link and both quality parameters get non-default values; applying a preset must
        // leave all four as they are.
        set (*pre, "eco", 1.0f);
        set (*pre, "mixlink", 1.0f);
        set (*pre, "realtimeQuality", 1.0f);
        set (*pre, "bounceQuality", 1.0f);

        pre->applyFactoryPreset (row);

        EXPECT_FLOAT_EQ (value (*pre, "model"), e.model);
        EXPECT_FLOAT_EQ (value (*pre, "input"), e.input);
        // The tolerances on headroom and lowcutfreq cover the round trip through the normalised
        // value: 20.4 has no exact float form, and lowcutfreq has a skewed range.
        EXPECT_NEAR (value (*pre, "headroom"), e.headroom, 1.0e-4f);
        EXPECT_FLOAT_EQ (value (*pre, "texture"), e.texture);
        EXPECT_FLOAT_EQ (value (*pre, "mix"), e.mix);
        EXPECT_FLOAT_EQ (value (*pre, "output"), e.output);
        EXPECT_FLOAT_EQ (value (*pre, "lowcut"), 0.0f);
        EXPECT_NEAR (value (*pre, "lowcutfreq"), e.lowCutFreq, 1.0e-3f);
        EXPECT_FLOAT_EQ (value (*pre, "lowcutenabled"), e.lowCutEnabled);
        EXPECT_FLOAT_EQ (value (*pre, "lowcutslope"), e.lowCutSlope);
        EXPECT_FLOAT_EQ (value (*pre, "levelmatch"), 0.0f);
        EXPECT_FLOAT_EQ (value (*pre, "alive"), e.alive);

        EXPECT_FLOAT_EQ (value (*pre, "eco"), 1.0f);
        EXPECT_FLOAT_EQ (value (*pre, "mixlink"), 1.0f);
        EXPECT_FLOAT_EQ (value (*pre, "realtimeQuality"), 1.0f);
        EXPECT_FLOAT_EQ (value (*pre, "bounceQuality"), 1.0f);
    }
}

TEST_F (FactoryPresetsTest, InitRestoresTheDefaults)
{
    auto fresh = makeProcessor();
    auto pre = makeProcessor();
    // Row 9 moves most parameters away from their defaults before row 0 brings them back.
    pre->applyFactoryPreset (9);
    pre->applyFactoryPreset (0);

    // Every parameter is compared, including those no preset writes, against a processor that was
    // never touched.
    for (auto* p : pre->getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_FLOAT_EQ (value (*pre, id.toRawUTF8()), value (*fresh, id.toRawUTF8())) << id;
    }
}

TEST_F (FactoryPresetsTest, RowsOutsideTheTableChangeNothing)
{
    auto pre = makeProcessor();
    set (*pre, "input", 5.0f);
    const auto before = saveState (*pre);

    // -1 is below the table, 11 is one past its last row, and 1000 is far beyond it.
    for (int row : { -1, 11, 1000 })
    {
        pre->applyFactoryPreset (row);
        EXPECT_EQ (saveState (*pre), before) << row;
    }
}

// Each write is a gesture the host records like a user edit.
TEST_F (FactoryPresetsTest, WritesAreHostNotifiedGestures)
{
    struct Recorder : juce::AudioProcessorListener
    {
        int changes = 0, gestureStarts = 0, gestureEnds = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureStarts; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
    } recorder;

    auto pre = makeProcessor();
    pre->addListener (&recorder);
    pre->applyFactoryPreset (10);
    pre->removeListener (&recorder);

    // Twelve writes: the ten fields of a row plus lowcut and levelmatch. On a fresh processor, row
    // 10 leaves lowcutfreq 50, alive 1, lowcut 0 and levelmatch 0 where they were, yet each of
    // those writes still counts a gesture and a change.
    EXPECT_EQ (recorder.gestureStarts, 12);
    EXPECT_EQ (recorder.gestureEnds, 12);
    EXPECT_EQ (recorder.changes, 12);
}
} // namespace
} // namespace velmor::testing
