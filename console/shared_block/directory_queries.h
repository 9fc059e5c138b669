#pragma once

#include "layouts.h"
#include "liveness.h"

#include <cstdint>

namespace velmor::console
{
// With the directory lock held. Whether exactly one directory entry is a
// live mix bus in console `consoleId`, and that entry belongs to busToken.
bool isUniqueLiveBus (ConnectTestBlock& directory, std::uint64_t busToken, std::uint64_t consoleId,
                      LivenessCache& liveness) noexcept;

// With the directory lock held. The owner token of the console's mix bus that
// has MODEL LINK on and is the console's one live mix bus; 0 when none.
std::uint64_t findModelLinkBus (ConnectTestBlock& directory, ModelLinkBlock* modelLinks,
                                std::uint64_t consoleId, LivenessCache& liveness) noexcept;
} // namespace velmor::console
