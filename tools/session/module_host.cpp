#include "module_host.h"

#include <dlfcn.h>

namespace velmor::session
{
namespace
{
juce::String describeProblem (const juce::File& bundle)
{
    if (! bundle.exists())
        return "no such file or folder (scripts/install-plugins.sh installs the modules into ~/.vst3; --pre and --bus take other paths)";

    if (! bundle.isDirectory())
        return "not a VST3 bundle (a .vst3 folder is expected)";

    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    if (! binary.existsAsFile())
        return "the bundle holds no Linux binary (" + binary.getFullPathName() + " is missing)";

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
} // namespace

ModuleError::ModuleError (const juce::File& bundle, const juce::String& reason)
    : std::runtime_error (("cannot load " + bundle.getFullPathName() + ": " + reason).toStdString())
{
}

ModuleHost::ModuleHost (const juce::File& bundleToLoad, const juce::String& expectedName)
    : bundle (bundleToLoad)
{
    if (const auto problem = describeProblem (bundle); problem.isNotEmpty())
        throw ModuleError (bundle, problem);

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        throw ModuleError (bundle, "the VST3 host found no plug-in in it (its factory failed or is empty)");

    for (auto* type : types)
        if (type->name == expectedName)
            description = *type;

    if (description.name != expectedName)
        throw ModuleError (bundle, "it holds " + types[0]->name.quoted() + ", not " + expectedName.quoted());
}

std::unique_ptr<juce::AudioPluginInstance> ModuleHost::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw ModuleError (bundle, "no instance of " + description.name + " could be made: "
                                       + (error.isNotEmpty() ? error : juce::String ("no reason given")));

    return instance;
}

juce::File installedBundle (const juce::String& productName)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3")
        .getChildFile (productName + ".vst3");
}
} // namespace velmor::session
