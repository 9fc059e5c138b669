#pragma once

#include <string>

namespace velmor::platform
{
// An http or https address with no blank or control character: nothing that
// a browser or the system could read as a second argument or a command.
bool isPlainWebAddress (const std::string& address) noexcept;
} // namespace velmor::platform
