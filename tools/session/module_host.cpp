/*
 * Loads a VST3 bundle through JUCE's VST3 format and makes instances of one named plug-in from it.
 * The constructor first runs describeProblem, whose cheap file checks precede the loader test, so
 * the error names the first thing wrong. It then asks JUCE for the bundle's plug-in types and
 * keeps the description matching expectedName. createInstance reuses that description and the same
 * format object for each instance.
 */
#include "module_host.h"

#include "module_binary.h"

namespace velmor::session
{
namespace
{
// An empty result means the bundle passed every check.
juce::String describeProblem (const juce::File& bundle)
{
    if (! bundle.exists())
        return "no such file or folder (scripts/install-plugins.sh installs the modules into " + installedModulesFolderName()
             + "; --pre and --bus take other paths)";

    if (! bundle.isDirectory())
        return "not a VST3 bundle (a .vst3 folder is expected)";

    const auto binary = moduleBinaryIn (bundle);

    if (! binary.existsAsFile())
        return "the bundle holds no " + systemName() + " binary (" + binary.getFullPathName() + " is missing)";

    return problemLoadingModuleBinary (binary);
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
    // JUCE is given the bundle on Linux and the binary on Windows, per fileTheHostLoads.
    format.findAllTypesForFile (types, fileTheHostLoads (bundle).getFullPathName());

    if (types.isEmpty())
        throw ModuleError (bundle, "the VST3 host found no plug-in in it (its factory failed or is empty)");

    // When several types share the expected name, the last one listed is kept.
    for (auto* type : types)
        if (type->name == expectedName)
            description = *type;

    // The message names only the first type found, even when the bundle holds several.
    if (description.name != expectedName)
        throw ModuleError (bundle, "it holds " + types[0]->name.quoted() + ", not " + expectedName.quoted());
}

std::unique_ptr<juce::AudioPluginInstance> ModuleHost::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // The reason is JUCE's error text when it gives one.
    if (instance == nullptr)
        throw ModuleError (bundle, "no instance of " + description.name + " could be made: "
                                       + (error.isNotEmpty() ? error : juce::String ("no reason given")));

    return instance;
}

juce::File installedBundle (const juce::String& productName)
{
    return installedModulesFolder().getChildFile (productName + ".vst3");
}
} // namespace velmor::session
