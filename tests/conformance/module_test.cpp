// The module as a host scans it: what it says of itself and what its binary
// exports.
#include "conformance/conformance_fixture.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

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

// The exported symbol set must equal the VST3 entry point set exactly, so any extra export fails
// the test as well as a missing one.
TEST_P (ModuleTest, TheBinaryExportsOnlyTheVst3EntryPoints)
{
    const auto binary = testing::moduleBinary (module().bundlePath, module().name);
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
    EXPECT_EQ (testing::exportedSymbols (binary), testing::vst3EntryPoints());
}

// The program list a host reads through the plug-in's unit information (the
// VST3 validator reads it so): every program has a name.
TEST_P (ModuleTest, EveryProgramOfTheProgramListHasAName)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The visitor is only called back for an instance hosted through VST3, so for any other format
    // the component stays null and the assertion below stops the test.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface hands back a counted reference to the unit information, which
    // the release at the end of the test gives up.
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    const auto lists = units->getProgramListCount();
    EXPECT_GE (lists, 1);
    for (Steinberg::int32 list = 0; list < lists; ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), Steinberg::kResultOk);
        EXPECT_GE (info.programCount, 1);
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            // Zero-filled first, so a name the plug-in leaves unwritten still has a zero first
            // character and fails the check below.
            Steinberg::Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (info.id, program, name), Steinberg::kResultOk);
            EXPECT_NE (name[0], 0) << "list " << list << ", program " << program;
        }
    }
    units->release();
}

// Runs every test above once per row of the module table, each named by the row's label through
// ModuleCaseName.
INSTANTIATE_TEST_SUITE_P (Conformance, ModuleTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
