#include "web_address.h"

namespace velmor::platform
{
bool isPlainWebAddress (const std::string& address) noexcept
{
    const bool scheme = address.rfind ("https://", 0) == 0 || address.rfind ("http://", 0) == 0;
    if (! scheme)
        return false;

    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f)
            return false;

    return true;
}
} // namespace velmor::platform
