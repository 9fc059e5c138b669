#pragma once

#include "layouts.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Names of the shared blocks and their init mutexes in the session-local
// namespace. A mapping is named base + suffix + "-magic-version-size" (all
// decimal), so blocks of another layout never share a name; the init mutex
// is named init name + suffix.
namespace velmor::console
{
struct BlockNaming
{
    const char* baseName;
    const char* initName;
};

template <typename Layout>
struct BlockNames;

template <>
struct BlockNames<ConnectTestBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorConnectTestV1", "Local\\VelmorConnectTestInitV1" };
};

template <>
struct BlockNames<DisconnectBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorDisconnectV1", "Local\\VelmorDisconnectInitV1" };
};

template <>
struct BlockNames<DiscoveryRetirementBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorDiscoveryRetirementV1", "Local\\VelmorDiscoveryRetirementInitV1" };
};

template <>
struct BlockNames<ModelLinkBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorModelLinkV1", "Local\\VelmorModelLinkInitV1" };
};

template <>
struct BlockNames<ConsoleToneTestBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorConsoleToneTestV2", "Local\\VelmorConsoleToneTestInitV2" };
};

template <>
struct BlockNames<ConsoleCompareTestBlock>
{
    static constexpr BlockNaming naming { "Local\\VelmorConsoleCompareTestV2", "Local\\VelmorConsoleCompareTestInitV2" };
};

template <>
struct BlockNames<PsuTestTelemetryBlock>
{
    static constexpr BlockNaming naming { "Local\\RovazoDizidPsuTestTelemetryV3", "Local\\RovazoDizidPsuTestTelemetryInitV3" };
};

// Base name + suffix, and init name + suffix: what the openers take.
template <typename Layout>
juce::String baseNameWithSuffix (const juce::String& suffix)
{
    return juce::String (BlockNames<Layout>::naming.baseName) + suffix;
}

template <typename Layout>
juce::String initNameWithSuffix (const juce::String& suffix)
{
    return juce::String (BlockNames<Layout>::naming.initName) + suffix;
}

// The mapping name: base (with its suffix) + "-magic-version-size".
juce::String makeMappingName (const juce::String& baseWithSuffix,
                              std::uint32_t magic,
                              std::uint32_t version,
                              std::size_t size);

template <typename Layout>
juce::String makeMappingName (const juce::String& baseWithSuffix)
{
    return makeMappingName (baseWithSuffix, Layout::expectedMagic, Layout::expectedVersion, Layout::blockSize);
}

// The telemetry block's suffix for a console: empty for console 0, else "-g"
// and the id in lower-case hexadecimal without leading zeros.
juce::String makeGroupSuffix (std::uint64_t consoleId);
} // namespace velmor::console
