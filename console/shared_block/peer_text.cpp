#include "peer_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmor::console
{
namespace
{
bool isContinuation (unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}

// Length of the well-formed sequence starting at bytes[0], or 0 when none
// starts there. Follows the UTF-8 definition exactly: no overlong forms, no
// surrogates, nothing above U+10FFFF.
std::size_t sequenceLength (const unsigned char* bytes, std::size_t available) noexcept
{
    const auto lead = bytes[0];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;

        if (lead == 0xe0)
            secondLow = 0xa0;  // overlong below U+0800
        else if (lead == 0xed)
            secondHigh = 0x9f; // surrogates U+D800..U+DFFF
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;

        if (lead == 0xf0)
            secondLow = 0x90;  // overlong below U+10000
        else if (lead == 0xf4)
            secondHigh = 0x8f; // above U+10FFFF
    }
    else
    {
        return 0; // a continuation byte, C0, C1 or F5..FF
    }

    if (available < length || bytes[1] < secondLow || bytes[1] > secondHigh)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (! isContinuation (bytes[i]))
            return 0;

    return length;
}
} // namespace

std::string keepValidUtf8 (const char* text, std::size_t length)
{
    std::string valid;
    valid.reserve (length);
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < length;)
    {
        const auto sequence = sequenceLength (bytes + i, length - i);

        if (sequence == 0)
        {
            ++i; // drop the byte; whatever follows is judged on its own
            continue;
        }

        valid.append (text + i, sequence);
        i += sequence;
    }

    return valid;
}

juce::String decodePeerText (const char* field, std::size_t fieldBytes)
{
    if (field == nullptr || fieldBytes == 0)
        return {};

    // One read of the field: the owner may rewrite it at any moment, and
    // everything below works on this copy only.
    std::vector<char> local (fieldBytes);
    std::memcpy (local.data(), field, fieldBytes);

    const auto end = std::find (local.begin(), local.end(), '\0');
    const auto text = keepValidUtf8 (local.data(), static_cast<std::size_t> (end - local.begin()));
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

void encodeFieldText (const juce::String& text, char* field, std::size_t fieldBytes)
{
    if (field == nullptr || fieldBytes == 0)
        return;

    const auto utf8 = keepValidUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto length = std::min (utf8.size(), fieldBytes - 1);

    // Cut before a character that would not fit whole.
    while (length > 0 && length < utf8.size() && isContinuation (static_cast<unsigned char> (utf8[length])))
        --length;

    std::memcpy (field, utf8.data(), length);
    std::memset (field + length, 0, fieldBytes - length);
}
} // namespace velmor::console
