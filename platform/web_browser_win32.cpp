#include "velmor/platform/web_browser.h"

#include "web_address.h"
#include "win32_text.h"

#include <windows.h>
#include <shellapi.h>

namespace velmor::platform
{
bool openInBrowser (const std::string& address) noexcept
{
    try
    {
        if (! isPlainWebAddress (address))
            return false;

        const auto wide = wideFromUtf8 (address);

        if (wide.empty())
            return false;

        // The "open" verb on an http(s) address starts the default browser;
        // values above 32 mean the request was handed over.
        const auto result = ::ShellExecuteW (nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR> (result) > 32;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace velmor::platform
