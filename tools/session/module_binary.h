#pragma once

// What a VST3 bundle holds on this system and how this system's loader takes
// it: one body per system (module_binary_posix.cpp, module_binary_win32.cpp).

#include <juce_core/juce_core.h>

namespace velmor::session
{
// The system's binary inside a bundle (Contents/<architecture>/...).
juce::File moduleBinaryIn (const juce::File& bundle);

// What JUCE's VST3 host is given to load the bundle: the bundle itself on
// Linux (it finds the binary inside), the binary on Windows (it loads the path
// it is given as a DLL).
juce::File fileTheHostLoads (const juce::File& bundle);

// The system's name, for messages ("the bundle holds no Linux binary").
juce::String systemName();

// Loads the binary on its own and looks for the VST3 factory: empty when both
// are there, otherwise why not, in the loader's own words where it gives any.
juce::String problemLoadingModuleBinary (const juce::File& binary);

// Where the modules are installed, the folder hosts scan (~/.vst3 on Linux,
// Common Files\VST3 on Windows), and how messages name it.
juce::File installedModulesFolder();
juce::String installedModulesFolderName();
} // namespace velmor::session
