#include "owner_tokens.h"

#include <juce_core/juce_core.h>

namespace velmor::console
{
namespace
{
// One generator per thread, seeded from the clock and other system state on
// its first use there, so that no two threads share a generator's state.
juce::Random& threadRandom()
{
    thread_local juce::Random random;
    return random;
}
} // namespace

std::uint64_t makeOwnerToken()
{
    const auto randomPart = static_cast<std::uint32_t> (threadRandom().nextInt());
    return composeOwnerToken (currentProcessId(), randomPart);
}

std::uint64_t makeConsoleId()
{
    auto& random = threadRandom();
    const auto high = static_cast<std::uint32_t> (random.nextInt());
    const auto low = static_cast<std::uint32_t> (random.nextInt());
    const auto id = (static_cast<std::uint64_t> (high) << 32) | low;
    return id == 0 ? 1 : id;
}
} // namespace velmor::console
