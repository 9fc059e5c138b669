/*
 * Builds the strings that name shared mappings: makeMappingName appends the layout's magic,
 * version and size in decimal, and makeGroupSuffix turns a console id into a "-g" suffix in
 * lower-case hexadecimal.
 */
#include "block_names.h"

namespace velmor::console
{
juce::String makeMappingName (const juce::String& baseWithSuffix,
                              std::uint32_t magic,
                              std::uint32_t version,
                              std::size_t size)
{
    return baseWithSuffix
         + "-" + juce::String (static_cast<juce::uint64> (magic))
         + "-" + juce::String (static_cast<juce::uint64> (version))
         + "-" + juce::String (static_cast<juce::uint64> (size));
}

juce::String makeGroupSuffix (std::uint64_t consoleId)
{
    if (consoleId == 0)
        return {};

    // juce::String::toHexString takes signed values; format the bits directly.
    char digits[17];
    int count = 0;

    // Takes nibbles least significant first, at most 16 for 64 bits; 0x2a stores 'a' then '2'.
    for (auto value = consoleId; value != 0; value >>= 4)
        digits[count++] = "0123456789abcdef"[value & 0xf];

    juce::String suffix ("-g");

    // Emits the stored digits in reverse, so 0x2a yields "-g2a".
    while (count > 0)
        suffix << juce::String::charToString (static_cast<juce::juce_wchar> (digits[--count]));

    return suffix;
}
} // namespace velmor::console
