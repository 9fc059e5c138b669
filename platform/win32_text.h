#pragma once

#include <string>
#include <string_view>

namespace velmor::platform
{
// Win32's wide-character names and paths from and to the UTF-8 text the
// interfaces of this layer carry. Text that is not valid UTF-8 (or UTF-16)
// gives an empty result, which every caller refuses.
std::wstring wideFromUtf8 (std::string_view text);
std::string utf8FromWide (std::wstring_view text);
} // namespace velmor::platform
