#pragma once

#include <string>

namespace velmor::platform
{
// Asks the desktop to open an http or https address in the user's browser,
// without waiting for it. The address is handed over as one argument, never
// through a shell; anything but a plain http(s) address is refused. False
// when the request could not be started.
bool openInBrowser (const std::string& address) noexcept;
} // namespace velmor::platform
