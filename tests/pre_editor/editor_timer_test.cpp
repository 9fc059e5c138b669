// The 33 ms timer: meters, lamps, console status and Dod Uduv follow the
// processor, and only what changed is repainted.

#include "editor_test_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include "pre/editor/console_status_text.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace velmor::testing
{
namespace
{
namespace ids = velmor::pre::ids;

TEST_F (EditorTest, MetersHoldThePeaksAndFallOnSilence)
{
    editor = openEditor();
    auto& gm = velmor::AudioPathAccess::gainMatch (*processor);

    gm.inputPeak.store (1.0f);
    gm.outputPeak.store (0.5f);
    tick();
    // The meters take the stored peaks on the first tick after they are written.
    EXPECT_FLOAT_EQ (editor->getMeterLevel (0), 1.0f);
    EXPECT_FLOAT_EQ (editor->getMeterLevel (1), 0.5f);

    gm.inputPeak.store (0.0f);
    gm.outputPeak.store (0.0f);
    tick (30);
    // With silence each tick scales the level by 0.9, so 30 ticks leave 0.9^30, about 0.042.
    EXPECT_NEAR (editor->getMeterLevel (0), std::pow (0.9, 30), 1.0e-4);
}

TEST_F (EditorTest, GainMatchLampFollowsTheMeasurement)
{
    editor = openEditor();
    set (ids::gainMatch, 1.0f);
    tick();
    EXPECT_EQ (button ("GAIN MATCH").getButtonText(), "MATCHING");

    set (ids::gainMatch, 0.0f);
    // As the audio path reports a finished match: success is set and the count is bumped, which
    // the timer shows as DONE.
    velmor::AudioPathAccess::gainMatch (*processor).succeeded.store (true);
    velmor::AudioPathAccess::gainMatch (*processor).count.fetch_add (1);
    tick();
    EXPECT_EQ (button ("GAIN MATCH").getButtonText(), "DONE");

    // 80 ticks of 33 ms add up to 2640 ms, after which the lamp falls back to its idle caption.
    tick (80); // 2.6 s later
    EXPECT_EQ (button ("GAIN MATCH").getButtonText(), "LEVEL MATCH");
}

TEST_F (EditorTest, ConsoleStatusOutsideAConsoleAsksToConnectInBus)
{
    editor = openEditor();
    tick();
    EXPECT_EQ (consoleStatus().getText(), "CONNECT IN BUS");
    EXPECT_FALSE (button ("HEADER DOD UDUV").getToggleState());
}

TEST_F (EditorTest, DodUduvLampFollowsTheConsoleGroup)
{
    editor = openEditor();
    // selectConsole puts the processor into console 0x5151 directly, with no mix bus involved.
    ASSERT_TRUE (processor->selectConsole (0x5151));
    processor->setMixLinkForConsole (true);
    tick();
    EXPECT_TRUE (button ("HEADER DOD UDUV").getToggleState());

    processor->setMixLinkForConsole (false);
    tick();
    EXPECT_FALSE (button ("HEADER DOD UDUV").getToggleState());
}

TEST (ConsoleStatusText, FollowsTheConsoleState)
{
    using velmor::console::CompareStatus;
    // The name has 30 characters, but the CONNECTED case shows only its first 20 ("A console name
    // of th").
    const auto name = [] (std::uint64_t) { return juce::String ("A console name of thirty chars"); };

    struct Case
    {
        std::uint64_t console;
        bool available;
        CompareStatus status;
        const char* expected;
    };
    // UNAVAILABLE wins over any status. Console 0 gives CONNECT IN BUS. The remaining cases are
    // told apart by the status pair alone.
    const Case cases[] = {
        { 7, false, { 1, false }, "CONSOLE: UNAVAILABLE" },
        { 7, true, { 1, true }, "CONSOLE: ORIGINAL" },
        { 7, true, { 2, false }, "CONSOLE: DUPLICATE BUS" },
        { 0, true, { 0, false }, "CONNECT IN BUS" },
        { 7, true, { 0, false }, "CONSOLE: BUS MISSING" },
        { 7, true, { 1, false }, "CONNECTED: A console name of th" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::pre::chooseConsoleStatusText (c.console, c.available, c.status, name), c.expected) << c.expected;
}

TEST_F (EditorTest, AStillStateRepaintsNothing)
{
    editor = openEditor();
    tick (3);
    // Three ticks let the opening state settle, and the last of them must record no repaint.
    EXPECT_TRUE (editor->getLastTickRepaints().isEmpty());
}

TEST_F (EditorTest, OnlyTheAreasThatChangedAreRepainted)
{
    editor = openEditor();
    tick (3);
    const auto window = editor->getLocalBounds();
    // Each repainted area must stay under a tenth of this window area, so a change never repaints
    // the whole editor.
    const int windowArea = window.getWidth() * window.getHeight();

    struct Change
    {
        const char* what;
        std::function<void()> make;
        int areas;
    };
    const Change changes[] = {
        { "input meter", [&] { velmor::AudioPathAccess::gainMatch (*processor).inputPeak.store (0.5f); }, 1 },
        { "circuit", [&] { set (ids::model, 4.0f); }, 1 },
        { "alive", [&] { set (ids::alive, value (ids::alive) > 0.5f ? 0.0f : 1.0f); }, 1 },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        c.make();
        tick();
        const auto& areas = editor->getLastTickRepaints();
        EXPECT_EQ (areas.size(), c.areas);
        for (const auto& a : areas)
            EXPECT_LT (a.getWidth() * a.getHeight(), windowArea / 10) << a.toString();

        // Settle: the meter falls and the circuit name fades in over 420 ms.
        velmor::AudioPathAccess::gainMatch (*processor).inputPeak.store (0.0f);
        // 200 ticks cover 6.6 s, well past the fade and the meter fall. The single tick after that
        // must then find nothing left to repaint.
        tick (200);
        tick (1);
        EXPECT_TRUE (editor->getLastTickRepaints().isEmpty());
    }
}

TEST_F (EditorTest, ACircuitChangeFadesTheDisplayFor420Ms)
{
    editor = openEditor();
    tick();
    // The model changes after one tick, so the fade starts from a settled display.
    set (ids::model, 3.0f);
    int ticksWithDisplay = 0;
    for (int i = 0; i < 40; ++i)
    {
        tick (1, 33.0);
        ticksWithDisplay += editor->getLastTickRepaints().isEmpty() ? 0 : 1;
    }
    // 420 ms at 33 ms per tick: the change tick and 13 more.
    EXPECT_GE (ticksWithDisplay, 13);
    // 13 to 15 ticks allows for where the 420 ms fade begins and ends relative to tick boundaries.
    EXPECT_LE (ticksWithDisplay, 15);
}
} // namespace
} // namespace velmor::testing
