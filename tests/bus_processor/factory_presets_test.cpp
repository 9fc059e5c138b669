// The fourteen factory sounds: each row's values, what no row touches, and
// rows outside the table.
#include "bus_processor_fixture.h"

#include "velmor/bus/processor/bus_factory_presets.h"

#include <gtest/gtest.h>
#include <limits>

namespace velmor::testing
{
namespace
{
using FactoryPresetsTest = BusProcessorTest;
using velmor::bus::busFactoryPresets;

// The values a row sets, by parameter id.
std::vector<std::pair<const char*, float>> valuesOf (const velmor::bus::BusFactoryPreset& p)
{
    // Each row field is paired with its parameter id, and breathe becomes a float choice index.
    // Gain Match is expected at 0 for every row, because the test turns it on before each apply.
    return { { "drive", p.drive }, { "load", p.load }, { "iron", p.iron }, { "glue", p.glue }, { "output", p.output },
             { "character", p.character }, { "alive", p.alive }, { "sweet", p.sweet }, { "predrive", p.preDrive },
             { "aliveamount", p.aliveAmount }, { "busaliveamount", p.busAliveAmount }, { "sweetamount", p.sweetAmount },
             { "breathe", (float) p.breathe }, { "gainmatch", 0.0f } };
}

// Values no row sets, away from their defaults.
const std::pair<const char*, float> untouched[] { { "mixlink", 0.0f }, { "meterview", 2.0f }, { "realtimeQuality", 0.0f },
                                                  { "bounceQuality", 1.0f } };
} // namespace

TEST_F (FactoryPresetsTest, EachRowGivesItsValuesAndLeavesTheRestAlone)
{
    ASSERT_EQ (busFactoryPresets.size(), 14u);
    VelmorBusAudioProcessor bus;
    // These are set once, away from their defaults, and every row must leave them exactly as set.
    for (const auto& [id, v] : untouched)
        set (bus, id, v);

    for (int row = 0; row < (int) busFactoryPresets.size(); ++row)
    {
        SCOPED_TRACE (busFactoryPresets[(size_t) row].name);
        // Gain Match is switched on before each row, so the check of its value proves that
        // applying a row switches it off.
        set (bus, "gainmatch", 1.0f);
        bus.applyFactoryPreset (row);
        for (const auto& [id, expected] : valuesOf (busFactoryPresets[(size_t) row]))
            EXPECT_FLOAT_EQ (value (bus, id), expected) << id;
        for (const auto& [id, expected] : untouched)
            EXPECT_FLOAT_EQ (value (bus, id), expected) << id;

        // The channel strips follow the row's Pre Drive and alive amount.
        const auto tone = toneSeenByAStrip (bus);
        EXPECT_FLOAT_EQ (tone.preDriveDb, busFactoryPresets[(size_t) row].preDrive);
        // The strips receive the row's alive amount as a fraction, the percentage times 0.01; for
        // example 150 becomes 1.5.
        EXPECT_FLOAT_EQ (tone.aliveAmount, busFactoryPresets[(size_t) row].aliveAmount * 0.01f);
    }
}

TEST_F (FactoryPresetsTest, InitEqualsTheDefaultsAndCleanReferenceKeepsSweetAmount)
{
    VelmorBusAudioProcessor fresh;
    VelmorBusAudioProcessor bus;
    // Row 12 first moves the bus away from its defaults. Row 0 must then bring every parameter
    // back to a fresh instance's value, and a missing id reads NaN and fails.
    bus.applyFactoryPreset (12);
    bus.applyFactoryPreset (0);
    for (auto* p : fresh.getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_FLOAT_EQ (bus.getParameterValue (id, std::numeric_limits<float>::quiet_NaN()), fresh.getParameterValue (id, std::numeric_limits<float>::quiet_NaN())) << id;
    }

    // Row 1 switches Alive, Sweet and Glue to 0 but leaves Sweet Amount at 100 %.
    bus.applyFactoryPreset (1);
    EXPECT_FLOAT_EQ (value (bus, "alive"), 0.0f);
    EXPECT_FLOAT_EQ (value (bus, "sweet"), 0.0f);
    EXPECT_FLOAT_EQ (value (bus, "glue"), 0.0f);
    EXPECT_FLOAT_EQ (value (bus, "sweetamount"), 100.0f);
}

TEST_F (FactoryPresetsTest, RowsOutsideTheTableChangeNothing)
{
    VelmorBusAudioProcessor bus;
    set (bus, "drive", 77.0f);
    const auto before = saveState (bus);
    // Rows outside 0..13, including the int minimum, must leave the saved chunk byte-for-byte
    // unchanged.
    for (const int row : { -1, 14, 1000, std::numeric_limits<int>::min() })
    {
        bus.applyFactoryPreset (row);
        EXPECT_EQ (saveState (bus), before) << row;
    }
}
} // namespace velmor::testing
