/*
 * Windows side of the bundle layout and loader checks: the binary sits under Contents/x86_64-win
 * with a .vst3 extension, and JUCE is given that binary rather than the bundle.
 * problemLoadingModuleBinary loads the binary only to look for the VST3 factory export and frees
 * it again. installedModulesFolder finds the common VST3 folder.
 */
#include "module_binary.h"

#include <windows.h>

namespace velmor::session
{
juce::File moduleBinaryIn (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileNameWithoutExtension() + ".vst3");
}

juce::File fileTheHostLoads (const juce::File& bundle)
{
    return moduleBinaryIn (bundle);
}

juce::String systemName()
{
    return "Windows";
}

juce::String problemLoadingModuleBinary (const juce::File& binary)
{
    // No message box for a binary that does not load; the loader's own words
    // are reported instead.
    const auto previousMode = ::SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The last error is read right after the load attempt, before SetErrorMode runs, so the code
    // reported is the loader's.
    HMODULE module = ::LoadLibraryW (binary.getFullPathName().toWideCharPointer());
    const auto error = ::GetLastError();
    ::SetErrorMode (previousMode);

    if (module == nullptr)
    {
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
        // in text; if no message is found, text stays null and the numeric code is reported.
        wchar_t* text = nullptr;
        ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                          reinterpret_cast<wchar_t*> (&text), 0, nullptr);
        const auto words = text != nullptr ? juce::String (text).trim() : juce::String ("error " + juce::String ((int) error));
        ::LocalFree (text);
        return "its binary does not load: " + words;
    }

    // The library is only probed: it is freed straight after the lookup, so nothing stays loaded.
    const bool hasFactory = ::GetProcAddress (module, "GetPluginFactory") != nullptr;
    ::FreeLibrary (module);

    if (! hasFactory)
        return "its binary exports no GetPluginFactory (not a VST3 module)";

    return {};
}

juce::File installedModulesFolder()
{
    // %CommonProgramFiles%\VST3, where Windows hosts look.
    wchar_t folder[MAX_PATH] {};
    // The call returns 0 when the variable is unset and the needed size when the buffer is too
    // small; both cases use the default folder.
    const auto length = ::GetEnvironmentVariableW (L"CommonProgramFiles", folder, MAX_PATH);
    const auto common = length > 0 && length < MAX_PATH ? juce::File (juce::String (folder))
                                                        : juce::File ("C:\\Program Files\\Common Files");
    return common.getChildFile ("VST3");
}

juce::String installedModulesFolderName()
{
    return "%CommonProgramFiles%\\VST3";
}
} // namespace velmor::session
