#pragma once

#include <string_view>

namespace velmor
{
// Whether the element nesting of an XML text stays within maximumDepth,
// found without parsing it: tags, quoted attribute values, comments, CDATA
// and processing instructions are told apart. JUCE's XML reader recurses once
// per level, so a damaged or hostile document nesting thousands deep would
// exhaust the stack; this runs before it. Works on the raw bytes (every
// character that matters is ASCII, and no byte of a UTF-8 sequence is), so
// damaged UTF-8 cannot mislead it. Stops as soon as the depth passes the
// limit.
bool xmlNestsWithin (std::string_view text, int maximumDepth) noexcept;
} // namespace velmor
