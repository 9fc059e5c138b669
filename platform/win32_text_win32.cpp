/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call only measures the output length,
 * and the second fills a string of exactly that size.
 */
#include "win32_text.h"

#include <windows.h>

namespace velmor::platform
{
std::wstring wideFromUtf8 (std::string_view text)
{
    if (text.empty())
        return {};

    const auto size = static_cast<int> (text.size());
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 makes the call fail and return 0, so an empty
    // string comes back.
    const int length = ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);

    if (length <= 0)
        return {};

    std::wstring wide (static_cast<std::size_t> (length), L'\0');
    ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide (std::wstring_view text)
{
    if (text.empty())
        return {};

    const auto size = static_cast<int> (text.size());
    // WC_ERR_INVALID_CHARS likewise rejects unpaired surrogates, giving an empty result.
    const int length = ::WideCharToMultiByte (CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);

    if (length <= 0)
        return {};

    std::string utf8 (static_cast<std::size_t> (length), '\0');
    ::WideCharToMultiByte (CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}
} // namespace velmor::platform
