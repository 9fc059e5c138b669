#pragma once

// What each system's session namespace adds to the part both share (the
// "Local\" names, the checks every object name passes, the root tests set).

#include "velmor/platform/session_namespace.h"

#include <string>
#include <string_view>

namespace velmor::platform::detail
{
// The root set by setSessionNamespaceRoot, empty for the default.
std::string sessionNamespaceRoot();

// Whether an object name that passed the shared checks is also one this
// system can use.
bool isAcceptableOnThisSystem (std::string_view objectName);

// Where the object of this name (after "Local\") lives.
NamespacePath placeInNamespace (std::string_view objectName, NamespaceObject kind);
} // namespace velmor::platform::detail
