/*
 * Tests turning a fixed-size name field into text and back. Decoding keeps only whole, valid UTF-8
 * sequences and stops at the first NUL or at the field's end. Encoding writes whole characters
 * only and clears the rest of the field. The id formatter shows the last four hex digits of an id,
 * or a "Not connected" text for id 0.
 */
#include "velmor/console/connection.h"
#include "console/shared_block/layouts.h"
#include "console/shared_block/peer_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace velmor::console;

namespace
{
// Gives decodePeerText a full nameFieldBytes field: shorter input is followed by zeros, and longer
// input is cut at the field's size.
std::string decodeField (const std::string& bytes)
{
    char field[nameFieldBytes];
    std::memset (field, 0, sizeof (field));
    std::memcpy (field, bytes.data(), std::min (bytes.size(), sizeof (field)));
    return decodePeerText (field).toStdString();
}

// The length includes one more byte so that the check also covers the terminating NUL.
bool isValidJuceUtf8 (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()) + 1);
}
} // namespace

TEST (PeerText, KeepsValidUtf8AndDropsEverythingElse)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string expected;
    };

    // Each case runs through keepValidUtf8 on the raw bytes and through a decoded field. Invalid
    // bytes are dropped with no replacement character, and the valid bytes around them are kept.
    const std::vector<Case> cases {
        { "plain ASCII", "Drum Bus", "Drum Bus" },
        { "two-, three- and four-byte characters", "K\xc3\xa4se \xe2\x82\xac \xf0\x9f\x8e\xb8", "K\xc3\xa4se \xe2\x82\xac \xf0\x9f\x8e\xb8" },
        { "stray continuation bytes", "a\x80\xbf" "b", "ab" },
        { "lead byte without its continuation", "a\xc3" "b", "ab" },
        { "three-byte sequence cut after two", "a\xe2\x82" "b", "ab" },
        { "overlong slash", "a\xc0\xaf" "b", "ab" },
        { "overlong three-byte form", "a\xe0\x80\xaf" "b", "ab" },
        { "surrogate half", "a\xed\xa0\x80" "b", "ab" },
        { "beyond U+10FFFF", "a\xf4\x90\x80\x80" "b", "ab" },
        { "bytes that never occur", "a\xfe\xff\xf8" "b", "ab" },
        { "largest code point kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "sequence cut at the end", "abc\xf0\x9f\x8e", "abc" },
    };

    for (auto& c : cases)
    {
        const auto valid = keepValidUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (valid, c.expected) << c.what;
        EXPECT_EQ (decodeField (c.bytes), c.expected) << c.what;
    }
}

TEST (PeerText, NeverReadsPastTheField)
{
    // The field sits between guard bytes that must never show up in a name.
    struct Guarded
    {
        char field[nameFieldBytes];
        // The 'X' bytes in after would show up in the text if the decoder ran past the field.
        char after[32];
    } memory;

    std::memset (memory.after, 'X', sizeof (memory.after));

    // No NUL at all: the whole field is the text.
    std::memset (memory.field, 'a', sizeof (memory.field));
    // With no NUL the decoder has to stop at nameFieldBytes, so the text is exactly that long.
    auto text = decodePeerText (memory.field);
    EXPECT_EQ (text.getNumBytesAsUTF8(), static_cast<size_t> (nameFieldBytes));
    EXPECT_FALSE (text.containsChar ('X'));

    // A character cut by the field's end is dropped, not completed from
    // whatever follows the field.
    memory.field[nameFieldBytes - 2] = '\xe2';
    // The last two bytes start a three-byte sequence and the byte after the field would complete
    // it. Text of nameFieldBytes - 2 bytes shows the partial sequence was dropped.
    memory.field[nameFieldBytes - 1] = '\x82';
    memory.after[0] = '\xac';
    text = decodePeerText (memory.field);
    EXPECT_EQ (text.getNumBytesAsUTF8(), static_cast<size_t> (nameFieldBytes - 2));
    EXPECT_TRUE (isValidJuceUtf8 (text));

    // The first NUL ends the text; bytes after it are never looked at.
    std::memset (memory.field, 0, sizeof (memory.field));
    // 14 bytes are copied, including the embedded NUL.
    std::memcpy (memory.field, "Bus\0\xff\xfe hidden", 14);
    EXPECT_EQ (decodePeerText (memory.field).toStdString(), "Bus");
}

TEST (PeerText, RandomBytesAlwaysDecodeToValidText)
{
    // The fixed seed gives the same 2000 fields on every run.
    juce::Random random (1234);
    char field[nameFieldBytes];

    for (int round = 0; round < 2000; ++round)
    {
        for (auto& byte : field)
            byte = static_cast<char> (random.nextInt (256));

        const auto text = decodePeerText (field);
        EXPECT_TRUE (isValidJuceUtf8 (text));
        // Decoding only drops bytes, so the text can never be longer than the field.
        EXPECT_LE (text.getNumBytesAsUTF8(), static_cast<size_t> (nameFieldBytes));
    }
}

TEST (PeerText, EncodingKeepsWholeCharactersWithinTheField)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string stored;
    };

    // The cases show text is kept to at most 159 bytes. For example, 157 + 2 = 159 fits, but 158 +
    // 2 = 160 loses the whole two-byte character, leaving 158. Likewise 155 + 4 = 159 fits, while
    // 156 + 4 drops the four-byte character, leaving 156.
    const std::string a157 (157, 'a'), a158 (158, 'a'), a159 (159, 'a'), a156 (156, 'a');
    const std::string euro ("\xe2\x82\xac"), guitar ("\xf0\x9f\x8e\xb8"), umlaut ("\xc3\xa4");

    const std::vector<Case> cases {
        { "short name", "Vocals", "Vocals" },
        { "exactly 159 bytes", a159, a159 },
        { "160 bytes are cut to 159", a159 + "b", a159 },
        { "two-byte character that just fits", a157 + umlaut, a157 + umlaut },
        { "two-byte character one byte too long", a158 + umlaut, a158 },
        { "three-byte character cut whole", a157 + euro, a157 },
        { "four-byte character that just fits", std::string (155, 'a') + guitar, std::string (155, 'a') + guitar },
        { "four-byte character cut whole", a156 + guitar, a156 },
    };

    for (auto& c : cases)
    {
        char field[nameFieldBytes];
        // The 'Z' fill shows any byte the encoder leaves uncleared, which the check on rest
        // catches.
        std::memset (field, 'Z', sizeof (field));
        encodeFieldText (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size())), field);

        // strnlen is bounded by the field, in case the encoder left no NUL.
        EXPECT_EQ (std::string (field, strnlen (field, sizeof (field))), c.stored) << c.what;

        const std::string_view rest (field + c.stored.size(), sizeof (field) - c.stored.size());
        EXPECT_EQ (rest.find_first_not_of ('\0'), std::string_view::npos) << c.what << ": a byte after the text is not cleared";
    }
}

TEST (ConsoleIdForm, FormatsTheLastFourUpperCaseDigits)
{
    struct Case
    {
        std::uint64_t id;
        const char* expected;
    };

    // Only the low 16 bits show, as four upper-case digits padded with zeros. So 0x10000 gives
    // "0000" and not the text for 0, which is kept for id 0 alone.
    const std::vector<Case> cases {
        { 0, "Not connected" },
        { 0xabc, "Console ABC" },
        { 0x1, "Console 1" },
        { 0xbeef, "Console BEEF" },
        { 0x10000, "Console 0000" },
        { 0xa1b2c3d4e5f67788ull, "Console 7788" },
        { 0x1c4d5e6f7788ull, "Console 7788" },
        { 0xffffffffffffffffull, "Console FFFF" },
        { 0x80000000000000a0ull, "Console 00A0" },
    };

    for (auto& c : cases)
        EXPECT_EQ (formatConsoleId (c.id).toStdString(), c.expected) << std::hex << c.id;
}
