#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <span>

namespace velmor
{
/** Help language: 0 English, 1 German, 2 French, 3 Spanish. */
namespace HelpLanguage
{
constexpr int english = 0;
constexpr int german = 1;
constexpr int french = 2;
constexpr int spanish = 3;
constexpr int count = 4;

/** Below 0 reads as English, above 3 as Spanish. */
constexpr int clamp (int language) noexcept { return language < english ? english : (language > spanish ? spanish : language); }
} // namespace HelpLanguage

/** Which editor a help row speaks for ("ALIVE" means something else in each). */
enum class HelpVariant
{
    both,
    channelStrip,
    mixBus
};

/** One row of the help table: one or two upper-case key words and the text
    in each language (UTF-8). */
struct HelpEntry
{
    const char* key;
    const char* alternativeKey; // nullptr when the row has one key word
    HelpVariant variant;
    std::array<const char*, HelpLanguage::count> texts;
};

/** The help table in search order: the first row whose key word occurs as
    whole words in a control's upper-cased name and title wins, so longer key
    words stand before the shorter ones they contain. */
std::span<const HelpEntry> getHelpEntries() noexcept;

/** The line appended to every slider's help text. */
juce::String getSliderHelpLine (int language);

/** The first row matching an upper-cased search string, or nullptr. */
const HelpEntry* findHelpEntry (const juce::String& upperCaseSearch, bool isPre);

/** The row text for an upper-cased search string, or empty when no row
    matches. The "CIRCUIT" row is returned without its button-text prefix. */
juce::String findHelpRowText (const juce::String& upperCaseSearch, int language, bool isPre);

/** What the help of a level-match key says first after a match limited by
    the output range (the key carries matchLimitedProperty). */
juce::String getLimitedMatchNotice (int language);

/** Bubble heading of a control: its title, else its component name, else its
    button text when it is a button, else empty. */
juce::String getHelpHeading (const juce::Component& control);

/** A component property an editor sets on a control that cannot do its work
    now (a circuit whose model failed to load): the text, naming what is wrong,
    heads the control's help text. */
inline const juce::Identifier helpNoticeProperty { "velmorHelpNotice" };

/** The help text of a control of the channel strip (isPre) or the mix bus:
    the matching row (the circuit row prefixed by the key's caption), else the
    tooltip, else the heading; sliders get the slider line appended. A
    notice the control carries (helpNoticeProperty) comes first. */
juce::String getHelpText (const juce::Component& control, int language, bool isPre);
} // namespace velmor
