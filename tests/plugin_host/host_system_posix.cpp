/*
 * The POSIX side of host_system.h. It makes a run folder under /tmp with mkdtemp and points loaded
 * modules at it through XDG_RUNTIME_DIR and XDG_CONFIG_HOME. It finds a bundle's binary under
 * Contents/x86_64-linux, lists the binary's defined dynamic symbols with nm, and collects any .shm
 * files still under the run folder.
 */
#include "plugin_host/host_system.h"

#include <cstdio>
#include <cstdlib>

namespace velmor::testing
{
std::filesystem::path makeRunDirectory()
{
    char pattern[] = "/tmp/velmor-vst3-host-XXXXXX";
    // mkdtemp replaces the X's in the buffer and makes the folder with mode 0700; on failure an
    // empty path is returned.
    if (::mkdtemp (pattern) == nullptr)
        return {};
    return pattern;
}

void keepModulesInRunDirectory (const std::filesystem::path& runDirectory)
{
    ::setenv ("XDG_RUNTIME_DIR", runDirectory.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", runDirectory.c_str(), 1);
}

juce::File moduleBinary (const juce::String& bundlePath, const juce::String& name)
{
    return juce::File (bundlePath).getChildFile ("Contents/x86_64-linux").getChildFile (name + ".so");
}

juce::String hostedModulePath (const juce::String& bundlePath)
{
    return bundlePath;
}

juce::String vst3EntryPoints()
{
    return "GetPluginFactory ModuleEntry ModuleExit";
}

juce::String exportedSymbols (const juce::File& binary)
{
    // The path is single-quoted so the shell passes paths with spaces to nm as one argument.
    std::FILE* pipe = ::popen (("nm -D --defined-only '" + binary.getFullPathName() + "'").toRawUTF8(), "r");
    if (pipe == nullptr)
        return "(nm could not run)";
    juce::StringArray symbols;
    char line[4096];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
        symbols.add (juce::StringArray::fromTokens (juce::String (line).trim(), " ", "")[2]);
    // A failing nm is returned as text instead of a list, so a comparison against vst3EntryPoints
    // fails visibly.
    if (::pclose (pipe) != 0)
        return "(nm failed)";
    symbols.sort (false);
    return symbols.joinIntoString (" ");
}

std::vector<std::string> consoleSharedMemoryLeft (const std::filesystem::path& runDirectory)
{
    std::vector<std::string> left;
    // The iterator descends into subfolders too, and only regular files ending in .shm are
    // counted, so lock files are ignored.
    for (const auto& entry : std::filesystem::recursive_directory_iterator (runDirectory))
        if (entry.is_regular_file() && entry.path().extension() == ".shm")
            left.push_back (entry.path().filename().string());
    return left;
}
} // namespace velmor::testing
