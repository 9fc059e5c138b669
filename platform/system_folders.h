#pragma once

#include <string>

namespace velmor::platform
{
// The application-data folder as the system tells it (see
// applicationDataFolder), empty when it cannot be told.
std::string systemApplicationDataFolder();
} // namespace velmor::platform
