// The module as a host scans it: what it says of itself and what its binary
// exports.
#include "conformance/conformance_fixture.h"

namespace velmor::conformance
{
namespace
{
using ModuleTest = ConformanceTest;

TEST_P (ModuleTest, TheModuleDescribesItselfAsAStereoEffect)
{
    const auto description = loader.describe();
    EXPECT_EQ (description.name, module().name);
    EXPECT_EQ (description.manufacturerName, "VELMOR TOOLS");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_P (ModuleTest, TheBinaryExportsOnlyTheVst3EntryPoints)
{
    const auto binary = juce::String (module().bundlePath) + "/Contents/x86_64-linux/" + module().name + ".so";
    ASSERT_TRUE (juce::File (binary).existsAsFile()) << binary;
    EXPECT_EQ (testing::exportedSymbols (binary), "GetPluginFactory ModuleEntry ModuleExit");
}

INSTANTIATE_TEST_SUITE_P (Conformance, ModuleTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
