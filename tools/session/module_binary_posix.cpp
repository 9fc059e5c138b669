#include "module_binary.h"

#include <dlfcn.h>

namespace velmor::session
{
juce::File moduleBinaryIn (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File fileTheHostLoads (const juce::File& bundle)
{
    return bundle;
}

juce::String systemName()
{
    return "Linux";
}

juce::String problemLoadingModuleBinary (const juce::File& binary)
{
    // The loader's own words say best why a binary does not load (not an ELF
    // file, a missing library, an undefined symbol).
    void* handle = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* error = ::dlerror();
        return "its binary does not load: " + juce::String (error != nullptr ? error : "unknown error");
    }

    const bool hasFactory = ::dlsym (handle, "GetPluginFactory") != nullptr;
    ::dlclose (handle);

    if (! hasFactory)
        return "its binary exports no GetPluginFactory (not a VST3 module)";

    return {};
}

juce::File installedModulesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
}

juce::String installedModulesFolderName()
{
    return "~/.vst3";
}
} // namespace velmor::session
