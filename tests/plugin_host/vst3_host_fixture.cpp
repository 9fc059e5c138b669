#include "plugin_host/vst3_host_fixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace velmor::testing
{
namespace
{
std::filesystem::path runtimeDirectory;
} // namespace

const std::filesystem::path& vst3RuntimeDirectory()
{
    return runtimeDirectory;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3Module::createInstance (double rate, int block)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::PluginDescription Vst3Module::describe()
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    EXPECT_EQ (types.size(), 1);
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add (parameter);
    return result;
}

juce::String exportedSymbols (const juce::String& binary)
{
    std::FILE* pipe = ::popen (("nm -D --defined-only '" + binary + "'").toRawUTF8(), "r");
    if (pipe == nullptr)
        return "(nm could not run)";
    juce::StringArray symbols;
    char line[4096];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
        symbols.add (juce::StringArray::fromTokens (juce::String (line).trim(), " ", "")[2]);
    if (::pclose (pipe) != 0)
        return "(nm failed)";
    symbols.sort (false);
    return symbols.joinIntoString (" ");
}

std::vector<std::string> sharedMemoryLeft()
{
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (runtimeDirectory))
        if (entry.is_regular_file() && entry.path().extension() == ".shm")
            left.push_back (entry.path().filename().string());
    return left;
}
} // namespace velmor::testing

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    char pattern[] = "/tmp/velmor-vst3-host-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return 2;
    velmor::testing::runtimeDirectory = pattern;
    ::setenv ("XDG_RUNTIME_DIR", pattern, 1);
    // An editor's settings file goes there too.
    ::setenv ("XDG_CONFIG_HOME", pattern, 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (velmor::testing::runtimeDirectory, ignored);
    return result;
}
