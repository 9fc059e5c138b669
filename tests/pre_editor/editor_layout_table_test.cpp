// The channel strip's layout at its three sizes, one table of rectangles per
// size (in pixels of that size): every control of the main page, the value
// boxes inside the knobs, and every control of the options page. The
// rectangles are the design's 1056 x 510 ones scaled and rounded (halves to
// even); GAIN MATCH shares LOW CUT's vertical centre.

#include "editor_test_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace velmor::testing
{
namespace
{
using Rect = juce::Rectangle<int>;

// One expected rectangle, keyed by the name control() resolves. Bounds are in the pixels of that
// table's size, relative to the component's parent.
struct Placed
{
    const char* what;
    Rect bounds;
};

struct SizeTable
{
    int size;
    // main holds the main-page and header controls. valueBoxes holds rectangles relative to their
    // knob. options holds the options page's controls.
    std::vector<Placed> main, valueBoxes, options;
};

// Built once on first use and kept as a function-local static, so the test parameters can refer
// into it for the whole run. Sizes scale by 1408 / 1056 = 4/3 and 1760 / 1056 = 5/3: the 99-pixel
// header keys become 132 and 165, while the 110-wide page keys become 146.67 and 183.33, rounded
// to 147 and 183.
const std::vector<SizeTable>& layoutTables()
{
    // The slope keys touch and do not overlap: at size 0, 313 + 35 = 348 and 348 + 34 = 382. GAIN
    // MATCH and LOW CUT share a centre line, 434 + 35/2 = 451.5 = 429 + 45/2. Each value box is
    // centred in its knob: at size 0, 35 + 91/2 = 80.5 = 161/2.
    static const std::vector<SizeTable> tables {
        { 0, // 1056 x 510
          {
              { "aliveButton", { 254, 22, 99, 51 } },
              { "presetBox", { 401, 22, 99, 51 } },
              { "mixLinkButton", { 549, 22, 99, 51 } },
              { "optionsButton", { 697, 22, 99, 51 } },
              { "helpButton", { 844, 22, 99, 51 } },
              { "logoLink", { 42, 19, 210, 56 } },
              { "knobs[0]", { 46, 187, 161, 212 } },
              { "knobs[1]", { 848, 187, 161, 212 } },
              { "knobs[2]", { 163, 112, 178, 244 } },
              { "knobs[3]", { 715, 112, 178, 244 } },
              { "circuitButtons[0]", { 333, 184, 78, 64 } },
              { "circuitButtons[1]", { 437, 184, 78, 64 } },
              { "circuitButtons[2]", { 541, 184, 78, 64 } },
              { "circuitButtons[3]", { 645, 184, 78, 64 } },
              { "circuitButtons[4]", { 333, 267, 78, 64 } },
              { "circuitButtons[5]", { 437, 267, 78, 64 } },
              { "circuitButtons[6]", { 541, 267, 78, 64 } },
              { "circuitButtons[7]", { 645, 267, 78, 64 } },
              { "lowCutButton", { 90, 434, 33, 35 } },
              { "lowCutSlider", { 136, 404, 185, 77 } },
              { "slopeButtons[0]", { 313, 434, 35, 35 } },
              { "slopeButtons[1]", { 348, 434, 34, 35 } },
              { "slopeButtons[2]", { 382, 434, 34, 35 } },
              { "mixSlider", { 633, 404, 345, 77 } },
              { "statusLabel", { 705, 105, 294, 28 } },
              { "gainMatchButton", { 463, 429, 130, 45 } },
          },
          {
              { "knobs[0]", { 35, 164, 91, 26 } },
              { "knobs[1]", { 35, 164, 91, 26 } },
              { "knobs[2]", { 39, 213, 100, 29 } },
              { "knobs[3]", { 39, 213, 100, 29 } },
          },
          {
              { "languageBox", { 510, 476, 70, 24 } },
              { "introKey", { 62, 472, 110, 30 } },
              { "siteLink", { 610, 476, 150, 24 } },
              { "socialLink", { 770, 476, 220, 24 } },
              { "colourBox", { 270, 476, 140, 24 } },
              { "pageKeys[PreBusOptions::closeKey]", { 858, 99, 110, 44 } },
              { "consoleSelector", { 348, 341, 361, 36 } },
              { "pageKeys[0]", { 347, 414, 110, 44 } },
              { "pageKeys[1]", { 473, 414, 110, 44 } },
              { "pageKeys[2]", { 599, 414, 110, 44 } },
              { "qualityKeys[0]", { 356, 205, 110, 51 } },
              { "qualityKeys[1]", { 473, 205, 110, 51 } },
              { "qualityKeys[2]", { 590, 205, 110, 51 } },
              { "qualityKeys[3]", { 356, 282, 110, 51 } },
              { "qualityKeys[4]", { 473, 282, 110, 51 } },
              { "qualityKeys[5]", { 590, 282, 110, 51 } },
          },
        },
        { 1, // 1408 x 680
          {
              { "aliveButton", { 338, 30, 132, 68 } },
              { "presetBox", { 535, 30, 132, 68 } },
              { "mixLinkButton", { 732, 30, 132, 68 } },
              { "optionsButton", { 929, 30, 132, 68 } },
              { "helpButton", { 1126, 30, 132, 68 } },
              { "logoLink", { 59, 28, 274, 71 } },
              { "knobs[0]", { 61, 249, 215, 283 } },
              { "knobs[1]", { 1131, 249, 215, 283 } },
              { "knobs[2]", { 217, 149, 237, 325 } },
              { "knobs[3]", { 953, 149, 237, 325 } },
              { "circuitButtons[0]", { 444, 245, 104, 85 } },
              { "circuitButtons[1]", { 583, 245, 104, 85 } },
              { "circuitButtons[2]", { 721, 245, 104, 85 } },
              { "circuitButtons[3]", { 860, 245, 104, 85 } },
              { "circuitButtons[4]", { 444, 356, 104, 85 } },
              { "circuitButtons[5]", { 583, 356, 104, 85 } },
              { "circuitButtons[6]", { 721, 356, 104, 85 } },
              { "circuitButtons[7]", { 860, 356, 104, 85 } },
              { "lowCutButton", { 120, 579, 44, 47 } },
              { "lowCutSlider", { 181, 539, 247, 103 } },
              { "slopeButtons[0]", { 417, 579, 47, 47 } },
              { "slopeButtons[1]", { 464, 579, 45, 47 } },
              { "slopeButtons[2]", { 509, 579, 45, 47 } },
              { "mixSlider", { 844, 539, 460, 103 } },
              { "statusLabel", { 940, 140, 392, 37 } },
              { "gainMatchButton", { 617, 572, 173, 60 } },
          },
          {
              { "knobs[0]", { 47, 219, 121, 35 } },
              { "knobs[1]", { 47, 219, 121, 35 } },
              { "knobs[2]", { 51, 284, 134, 38 } },
              { "knobs[3]", { 51, 284, 134, 38 } },
          },
          {
              { "languageBox", { 680, 635, 93, 32 } },
              { "introKey", { 83, 629, 147, 40 } },
              { "siteLink", { 813, 635, 200, 32 } },
              { "socialLink", { 1027, 635, 293, 32 } },
              { "colourBox", { 360, 635, 187, 32 } },
              { "pageKeys[PreBusOptions::closeKey]", { 1144, 132, 147, 59 } },
              { "consoleSelector", { 464, 455, 481, 48 } },
              { "pageKeys[0]", { 463, 552, 147, 59 } },
              { "pageKeys[1]", { 631, 552, 147, 59 } },
              { "pageKeys[2]", { 799, 552, 147, 59 } },
              { "qualityKeys[0]", { 475, 273, 147, 68 } },
              { "qualityKeys[1]", { 631, 273, 147, 68 } },
              { "qualityKeys[2]", { 787, 273, 147, 68 } },
              { "qualityKeys[3]", { 475, 376, 147, 68 } },
              { "qualityKeys[4]", { 631, 376, 147, 68 } },
              { "qualityKeys[5]", { 787, 376, 147, 68 } },
          },
        },
        { 2, // 1760 x 850
          {
              { "aliveButton", { 423, 37, 165, 85 } },
              { "presetBox", { 669, 37, 165, 85 } },
              { "mixLinkButton", { 915, 37, 165, 85 } },
              { "optionsButton", { 1161, 37, 165, 85 } },
              { "helpButton", { 1407, 37, 165, 85 } },
              { "logoLink", { 76, 36, 339, 86 } },
              { "knobs[0]", { 77, 312, 268, 353 } },
              { "knobs[1]", { 1413, 312, 268, 353 } },
              { "knobs[2]", { 272, 187, 297, 407 } },
              { "knobs[3]", { 1192, 187, 297, 407 } },
              { "circuitButtons[0]", { 555, 307, 130, 107 } },
              { "circuitButtons[1]", { 728, 307, 130, 107 } },
              { "circuitButtons[2]", { 902, 307, 130, 107 } },
              { "circuitButtons[3]", { 1075, 307, 130, 107 } },
              { "circuitButtons[4]", { 555, 445, 130, 107 } },
              { "circuitButtons[5]", { 728, 445, 130, 107 } },
              { "circuitButtons[6]", { 902, 445, 130, 107 } },
              { "circuitButtons[7]", { 1075, 445, 130, 107 } },
              { "lowCutButton", { 150, 723, 55, 58 } },
              { "lowCutSlider", { 227, 673, 308, 128 } },
              { "slopeButtons[0]", { 522, 723, 58, 58 } },
              { "slopeButtons[1]", { 580, 723, 57, 58 } },
              { "slopeButtons[2]", { 637, 723, 57, 58 } },
              { "mixSlider", { 1055, 673, 575, 128 } },
              { "statusLabel", { 1175, 175, 490, 47 } },
              { "gainMatchButton", { 772, 715, 217, 75 } },
          },
          {
              { "knobs[0]", { 58, 273, 151, 43 } },
              { "knobs[1]", { 58, 273, 151, 43 } },
              { "knobs[2]", { 64, 356, 168, 48 } },
              { "knobs[3]", { 64, 356, 168, 48 } },
          },
          {
              { "languageBox", { 850, 793, 117, 40 } },
              { "introKey", { 103, 787, 183, 50 } },
              { "siteLink", { 1017, 793, 250, 40 } },
              { "socialLink", { 1283, 793, 367, 40 } },
              { "colourBox", { 450, 793, 233, 40 } },
              { "pageKeys[PreBusOptions::closeKey]", { 1430, 165, 183, 73 } },
              { "consoleSelector", { 580, 568, 602, 60 } },
              { "pageKeys[0]", { 578, 690, 183, 73 } },
              { "pageKeys[1]", { 788, 690, 183, 73 } },
              { "pageKeys[2]", { 998, 690, 183, 73 } },
              { "qualityKeys[0]", { 593, 342, 183, 85 } },
              { "qualityKeys[1]", { 788, 342, 183, 85 } },
              { "qualityKeys[2]", { 983, 342, 183, 85 } },
              { "qualityKeys[3]", { 593, 470, 183, 85 } },
              { "qualityKeys[4]", { 788, 470, 183, 85 } },
              { "qualityKeys[5]", { 983, 470, 183, 85 } },
          },
        },
    };
    return tables;
}

// Parameterised on a whole SizeTable, so each instance carries its size together with its expected
// rectangles.
class EditorLayoutTableTest : public EditorTest, public ::testing::WithParamInterface<SizeTable>
{
protected:
    // Turns each kind of control reference into the common Component pointer the map stores.
    static juce::Component* as (juce::Component& c) { return &c; }

    // Maps a table name to the live component. The map is rebuilt on every call from the fixture's
    // current lookups, and an unknown name gives nullptr, which the callers' ASSERT_NE then
    // reports.
    juce::Component* control (const juce::String& what)
    {
        auto& e = *editor;
        // The options page is read even when it is hidden, because several of the names belong to
        // it.
        auto& page = *e.getOptionsPage();
        const std::map<juce::String, juce::Component*> byName {
            { "knobs[0]", as (knob (0)) }, { "knobs[1]", as (knob (1)) }, { "knobs[2]", as (knob (2)) }, { "knobs[3]", as (knob (3)) },
            { "circuitButtons[0]", as (circuitKey (0)) }, { "circuitButtons[1]", as (circuitKey (1)) },
            { "circuitButtons[2]", as (circuitKey (2)) }, { "circuitButtons[3]", as (circuitKey (3)) },
            { "circuitButtons[4]", as (circuitKey (4)) }, { "circuitButtons[5]", as (circuitKey (5)) },
            { "circuitButtons[6]", as (circuitKey (6)) }, { "circuitButtons[7]", as (circuitKey (7)) },
            { "lowCutButton", as (button ("LOW CUT")) }, { "lowCutSlider", as (lowCutSlider()) }, { "slopeButtons[0]", as (slopeKey (0)) },
            { "slopeButtons[1]", as (slopeKey (1)) }, { "slopeButtons[2]", as (slopeKey (2)) }, { "mixSlider", as (mixSlider()) },
            { "statusLabel", as (consoleStatus()) }, { "gainMatchButton", as (button ("GAIN MATCH")) }, { "aliveButton", as (button ("HEADER ALIVE")) },
            { "presetBox", as (presetMenu()) }, { "mixLinkButton", as (button ("HEADER DOD UDUV")) }, { "optionsButton", as (button ("HEADER OPTIONS")) },
            { "helpButton", as (button ("HEADER HELP")) }, { "logoLink", as (logoKey()) },
            { "languageBox", as (page.languageBox) }, { "introKey", as (page.introKey) }, { "siteLink", as (page.siteLink) },
            { "socialLink", as (page.socialLink) }, { "colourBox", as (page.colourBox) },
            { "pageKeys[PreBusOptions::closeKey]", as (page.pageKeys[velmor::PreBusOptions::closeKey]) },
            { "consoleSelector", as (*page.consoleSelector) }, { "pageKeys[0]", as (page.pageKeys[0]) },
            { "pageKeys[1]", as (page.pageKeys[1]) }, { "pageKeys[2]", as (page.pageKeys[2]) }, { "qualityKeys[0]", as (page.qualityKeys[0]) },
            { "qualityKeys[1]", as (page.qualityKeys[1]) }, { "qualityKeys[2]", as (page.qualityKeys[2]) },
            { "qualityKeys[3]", as (page.qualityKeys[3]) }, { "qualityKeys[4]", as (page.qualityKeys[4]) },
            { "qualityKeys[5]", as (page.qualityKeys[5]) },
        };
        const auto found = byName.find (what);
        return found != byName.end() ? found->second : nullptr;
    }

    // Returns the knob's first Label child, whose bounds are relative to the knob, or nullptr when
    // the knob has no label.
    static juce::Label* valueBox (juce::Component& knob)
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
};

TEST_P (EditorLayoutTableTest, EveryControlSitsAtItsRectangle)
{
    const auto& table = GetParam();
    editor = openEditor();
    // The size is applied before any bounds are read. The second argument is false here, as in
    // every other test of these files.
    editor->setInterfaceSize (table.size, false);

    // The main table is checked with the options page hidden and then shown, so opening the page
    // must not move any main-page control or value box, even ones it hides.
    for (bool optionsPage : { false, true })
    {
        editor->setOptionsVisible (optionsPage);
        for (const auto& placed : table.main)
        {
            auto* c = control (placed.what);
            ASSERT_NE (c, nullptr) << placed.what;
            // Compared exactly, not with a tolerance, because the table holds the rounded integers
            // the layout must produce.
            EXPECT_EQ (c->getBounds(), placed.bounds) << placed.what << (optionsPage ? " (options page shown)" : "");
        }
        for (const auto& placed : table.valueBoxes)
        {
            auto* box = valueBox (*control (placed.what));
            ASSERT_NE (box, nullptr) << placed.what;
            EXPECT_EQ (box->getBounds(), placed.bounds) << placed.what << " value box";
        }
    }

    // After the loop the options page is still shown, and it must cover the whole window.
    EXPECT_EQ (editor->getOptionsPage()->getBounds(), editor->getLocalBounds());
    // The options table is checked only in this shown state, which the loop left behind.
    for (const auto& placed : table.options)
    {
        auto* c = control (placed.what);
        ASSERT_NE (c, nullptr) << placed.what;
        EXPECT_EQ (c->getBounds(), placed.bounds) << placed.what;
    }
}

// The name generator gives the instances the names Size0, Size1 and Size2 instead of plain
// indices.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayoutTableTest, ::testing::ValuesIn (layoutTables()),
                          [] (const ::testing::TestParamInfo<SizeTable>& info) { return "Size" + std::to_string (info.param.size); });
} // namespace
} // namespace velmor::testing
