// The host tests' main: the run's own place for what the loaded modules keep
// (host_system.h), set before any module is loaded and removed afterwards.
// A program that hosts modules beside a test (a peer process the test
// starts) has a main of its own and inherits the test's place through the
// environment.
#include "plugin_host/host_system.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace velmor::testing
{
namespace
{
std::filesystem::path runtimeDirectory;
} // namespace

// Declared in vst3_host_fixture.h (this file leaves the hosting headers out).
std::vector<std::string> sharedMemoryLeft()
{
    return consoleSharedMemoryLeft (runtimeDirectory);
}
} // namespace velmor::testing

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    velmor::testing::runtimeDirectory = velmor::testing::makeRunDirectory();
    if (velmor::testing::runtimeDirectory.empty())
        return 2;
    velmor::testing::keepModulesInRunDirectory (velmor::testing::runtimeDirectory);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (velmor::testing::runtimeDirectory, ignored);
    return result;
}
