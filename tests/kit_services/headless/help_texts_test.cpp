/*
 * Checks the help table and the lookup behind getHelpText. Every row must hold non-empty text in
 * each language, and every control that the two editors and their options page build must find a
 * row of its own, with a different text in each language. The lookup is probed with bare JUCE
 * buttons, combo boxes and sliders whose name and title form the search string. The cases cover
 * which row wins when several could match, out-of-range languages, case, whole words, the CIRCUIT
 * key's caption prefix, the slider hint line and the fallback to tooltip, name, caption and title.
 * Tests that build components first make sure a message manager exists.
 */
#include "kit/design/editor_controls.h"
#include "velmor/kit/design/help_texts.h"

#include "kit_services_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace velmor;

// Failure messages index this with every language number below HelpLanguage::count, so it must
// hold at least that many names.
const char* const languageNames[] = { "English", "German", "French", "Spanish" };

TEST (HelpTexts, EveryRowHasATextInEveryLanguage)
{
    // A set, so a key word used by more than one row counts once; primary and alternative keys are
    // pooled.
    std::set<juce::String> keyWords;
    for (const auto& entry : getHelpEntries())
    {
        keyWords.insert (entry.key);
        if (entry.alternativeKey != nullptr)
            keyWords.insert (entry.alternativeKey);

        // Each text is decoded as UTF-8 and trimmed first, so a row holding only spaces or line
        // breaks fails just like an empty one.
        for (int language = 0; language < HelpLanguage::count; ++language)
            EXPECT_TRUE (juce::String::fromUTF8 (entry.texts[(size_t) language]).trim().isNotEmpty())
                << entry.key << " in " << languageNames[language];
    }

    // Both counts pin the table, so adding a row or a key word means updating them. Because key
    // words are pooled across rows and alternative keys, the second count can differ from the
    // first.
    EXPECT_EQ (getHelpEntries().size(), 41u);
    EXPECT_EQ (keyWords.size(), 43u); // "ALIVE" owns two rows
}

// editor only names the case in output; isPre chooses whose control lists and which rows are
// searched (true for the channel strip).
struct EditorCase
{
    const char* editor;
    bool isPre;
};

// Lets gtest print the parameter as its editor name instead of raw bytes.
void PrintTo (const EditorCase& c, std::ostream* os) { *os << c.editor; }

class EveryControl : public ::testing::TestWithParam<EditorCase>
{
};

// Each control the editors and the options page build finds its own row, so
// its help exists in all four languages and never falls back to a tooltip.
TEST_P (EveryControl, HasItsOwnHelpRowInEveryLanguage)
{
    test::ensureMessageManager();
    const bool isPre = GetParam().isPre;

    // The editor's and the options page's controls come as two separate ranges, so they are copied
    // into one vector and checked by a single loop.
    std::vector<EditorControl> controls (getEditorControls (isPre).begin(), getEditorControls (isPre).end());
    controls.insert (controls.end(), getOptionsPageControls (isPre).begin(), getOptionsPageControls (isPre).end());

    for (const auto& control : controls)
    {
        const auto component = test::makeControl (control);
        const auto label = juce::String (control.name) + " / " + control.title + " / " + control.caption;
        // The search string is the name and title upper-cased, the same folding the lookup relies
        // on (see the MatchedAfterUpperCasing case below).
        const auto search = (component->getName() + " " + component->getTitle()).toUpperCase();
        EXPECT_NE (findHelpEntry (search, isPre), nullptr) << label;

        std::set<juce::String> texts;
        for (int language = 0; language < HelpLanguage::count; ++language)
        {
            const auto text = getHelpText (*component, language, isPre);
            EXPECT_TRUE (text.isNotEmpty()) << label << " in " << languageNames[language];
            // When no row matches, the help falls back to the name or caption (see
            // FallsBackToTooltipThenHeading), so a text equal to the heading would mean no row was
            // found.
            EXPECT_NE (text, getHelpHeading (*component)) << label;
            texts.insert (text);
        }
        // The set holds one entry per language only if no two languages share a text, which
        // catches a row copied untranslated.
        EXPECT_EQ (texts.size(), (size_t) HelpLanguage::count) << label << ": the languages differ";
    }
}

TEST_P (EveryControl, TourTargetsAreControlsOfThatEditor)
{
    const bool isPre = GetParam().isPre;
    const auto targets = getTourTargets (isPre);
    // Each editor's tour has exactly four stops.
    ASSERT_EQ (targets.size(), 4u);

    for (const char* target : targets)
    {
        bool found = false;
        // Only the editor's own controls are searched, not the options page, so a target on that
        // page would fail here.
        for (const auto& control : getEditorControls (isPre))
            found = found || juce::String (control.name) == target;
        EXPECT_TRUE (found) << target << " in the " << GetParam().editor;
    }
}

// The name generator gives the readable suffixes ChannelStrip and MixBus instead of numeric
// indexes.
INSTANTIATE_TEST_SUITE_P (Editors, EveryControl,
                          ::testing::Values (EditorCase { "channel strip", true }, EditorCase { "mix bus", false }),
                          [] (const auto& info) { return std::string (info.param.isPre ? "ChannelStrip" : "MixBus"); });

//==============================================================================
struct LookupCase
{
    // Test name; also what PrintTo prints.
    const char* what;
    // Set as the button's name; together with the title it forms the search text.
    const char* name;
    const char* title;
    bool isPre;
    // Language index passed as it stands, including values outside the valid range.
    int language;
    // UTF-8 prefix the help text must start with; only the start is compared, so a row can gain
    // more text without breaking its case.
    const char* expectedStart;
};

void PrintTo (const LookupCase& c, std::ostream* os) { *os << c.what; }

class HelpLookup : public ::testing::TestWithParam<LookupCase>
{
};

// A plain TextButton carries only the name and title, so no tooltip or caption can stand in for a
// missing row here.
TEST_P (HelpLookup, FirstMatchingRowInTheLanguage)
{
    test::ensureMessageManager();
    const auto& c = GetParam();
    juce::TextButton control;
    control.setName (c.name);
    control.setTitle (c.title);

    EXPECT_TRUE (getHelpText (control, c.language, c.isPre).startsWith (juce::String::fromUTF8 (c.expectedStart)))
        << getHelpText (control, c.language, c.isPre);
}

// Each case name states the rule it pins: where two rows could match, which comes first; a key
// word that has different rows per editor; 5 clamps to the last language and -1 to the first;
// mixed-case titles still match; alternative key words; accented UTF-8 texts; only whole words
// count; and a word followed by punctuation still matches.
INSTANTIATE_TEST_SUITE_P (
    Rows, HelpLookup,
    ::testing::Values (
        LookupCase { "PreDriveBeforeDrive", "PRE DRIVE", "", false, 0, "Drives connected PREs" },
        LookupCase { "Drive", "DRIVE", "", false, 0, "Input drive into the circuit" },
        LookupCase { "PresetBeforeReset", "HEADER PRESET", "", true, 0, "Recall INIT or a factory sound" },
        LookupCase { "GainMatch", "GAIN MATCH", "", true, 0, "Measures once, adjusts OUTPUT" },
        LookupCase { "LevelMatch", "LEVEL MATCH", "", false, 0, "Measures once, adjusts OUTPUT" },
        LookupCase { "AliveInChannelStrip", "HEADER ALIVE", "", true, 0, "Subtle supply response" },
        LookupCase { "AliveInMixBus", "HEADER ALIVE", "", false, 0, "Adds movement to GLUE" },
        LookupCase { "PreAliveInBoth", "PRE ALIVE", "", true, 0, "Strength of connected PREs" },
        LookupCase { "BusAliveInBoth", "BUS ALIVE", "", true, 0, "BUS variation" },
        LookupCase { "LanguageAboveRangeIsSpanish", "MIX", "", true, 5, "Mezcla del PRE" },
        LookupCase { "LanguageBelowRangeIsEnglish", "MIX", "", true, -1, "Blend of the processed PRE" },
        LookupCase { "MatchedAfterUpperCasing", "", "Dod Uduv", true, 0, "Shares console load" },
        LookupCase { "DodUduvBeforeMix", "HEADER DOD UDUV", "", true, 2, "Partage la charge" },
        LookupCase { "AlternativeKeyWord", "SLOPE", "", true, 1, "Entfernt tiefe Frequenzen" },
        LookupCase { "FrenchApostrophe", "TEXTURE", "", true, 2, "Quantité de texture" },
        LookupCase { "GermanUmlaut", "HELP", "", true, 1, "Kurze Hinweise am bedienten Control" },
        LookupCase { "WholeWordsOnly", "Close connections", "", false, 0, "Return to the plugin." },
        LookupCase { "WordEndsAtPunctuation", "Console A/B", "Console A/B: PROCESSED", false, 0, "Compare original and processed" }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (HelpText, CircuitKeyNamesItsCircuit)
{
    test::ensureMessageManager();
    juce::TextButton key ("CIRCUIT");
    key.setButtonText ("TR");
    // For a button named CIRCUIT the text is its caption, ": " and the row, so the caption "TR"
    // leads the help.
    EXPECT_EQ (getHelpText (key, 0, true), "TR: Select this PRE circuit. Protected PREs keep independent model choices.");

    juce::ComboBox notAButton ("CIRCUIT");
    // A combo box has no button caption, so the text begins with an empty caption followed by ":
    // ".
    EXPECT_TRUE (getHelpText (notAButton, 0, true).startsWith (": Select this PRE circuit."));
}

// The help text falls back to the tooltip, then the name, then the button caption; the heading
// uses the title when set, otherwise the caption.
TEST (HelpText, FallsBackToTooltipThenHeading)
{
    test::ensureMessageManager();
    juce::TextButton withTooltip ("UNKNOWN");
    withTooltip.setTooltip ("A tooltip.");
    EXPECT_EQ (getHelpText (withTooltip, 0, true), "A tooltip.");

    juce::TextButton named ("UNKNOWN");
    EXPECT_EQ (getHelpText (named, 0, true), "UNKNOWN");

    juce::TextButton captionOnly;
    captionOnly.setButtonText ("Zz");
    EXPECT_EQ (getHelpText (captionOnly, 0, true), "Zz");
    EXPECT_EQ (getHelpHeading (captionOnly), "Zz");

    juce::TextButton titled ("UNKNOWN");
    titled.setTitle ("Titled");
    EXPECT_EQ (getHelpHeading (titled), "Titled");
}

TEST (HelpText, SlidersGetTheSliderLineInTheirLanguage)
{
    test::ensureMessageManager();
    juce::Slider unknown ("UNKNOWN");
    // Sliders get their row text, or their name when no row matches, followed by a line break and
    // a hint on double-click and typing values.
    EXPECT_EQ (getHelpText (unknown, 0, true), "UNKNOWN\nDouble-click: INIT. Click value: type; Enter saves, Escape cancels.");

    juce::Slider mix ("MIX");
    // With language 2 both the row and the hint line are in French, so the hint line is translated
    // as well.
    EXPECT_EQ (getHelpText (mix, 2, true),
               juce::String::fromUTF8 ("Mélange du PRE traité et de l’entrée directe.\n"
                                       "Double-clic : INIT. Cliquez la valeur : saisir ; Entrée valide, Échap annule."));
}
} // namespace
