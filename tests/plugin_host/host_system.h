#pragma once

// What loading a built module as a host does differently on each system: the
// run's private folder and how the loaded modules are pointed at it, where a
// bundle keeps its binary and what that binary must export, and what of the
// console link's shared memory is left. One body per system
// (host_system_posix.cpp, host_system_win32.cpp).

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmor::testing
{
// A new folder of this run's own, readable by this user only.
std::filesystem::path makeRunDirectory();

// Points every module loaded from now on at the run's folder: the console
// link's shared memory (its names on Windows) and the editors' settings.
// Call before the first module is loaded.
void keepModulesInRunDirectory (const std::filesystem::path& runDirectory);

// The binary inside a bundle, for the plug-in of this name.
juce::File moduleBinary (const juce::String& bundlePath, const juce::String& name);

// What JUCE's VST3 hosting is given to load a bundle: the bundle itself on
// Linux; on Windows the module file inside it (JUCE 7.0.5's Windows hosting
// loads the path it is given as the module, so a bundle folder never loads).
juce::String hostedModulePath (const juce::String& bundlePath);

// The VST3 entry points of this system's modules, sorted and joined by spaces.
juce::String vst3EntryPoints();

// The names of the symbols the binary exports, sorted and joined by spaces.
juce::String exportedSymbols (const juce::File& binary);

// The console link's shared-memory blocks still there for the run (a file
// each on POSIX, a named section each on Windows).
std::vector<std::string> consoleSharedMemoryLeft (const std::filesystem::path& runDirectory);
} // namespace velmor::testing
