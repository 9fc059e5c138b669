/*
 * Windows side of the host system: it makes a fresh run folder under the temp directory, reads a
 * module's export names straight from its file bytes, and lists the session's shared-memory
 * objects left by the run. The run folder's name ties these together. keepModulesInRunDirectory
 * publishes that name through an environment variable, and consoleSharedMemoryLeft looks for
 * Section objects whose names start with it. namespaceRootFor derives the name the same way for
 * both, so the variable must be set before any module is loaded.
 */
#include "plugin_host/host_system.h"

#include "velmor/platform/session_namespace.h"

#include <cstddef>
#include <cstring>

#include <windows.h>
#include <winternl.h>

namespace velmor::testing
{
namespace
{
// The console link's objects go to the system's session namespace under a
// prefix: the run folder's name.
std::string namespaceRootFor (const std::filesystem::path& runDirectory)
{
    // Only the last path element is used. A run folder ending in "velmor-vst3-host-1234-5678"
    // gives the root "velmor-vst3-host-1234-5678", whatever the temp path before it.
    return runDirectory.filename().string();
}

// The export directory's names, read from the file's own tables (the module
// is not loaded for this).
juce::StringArray exportNames (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const unsigned char*> (file.getData());
    const auto size = file.getSize();
    // The bounds test never adds offset and length, so it cannot wrap. With size 100, offset 96
    // and length 8, the check is 8 <= 4, which fails.
    const auto fits = [size] (std::size_t offset, std::size_t length) { return offset <= size && length <= size - offset; };

    juce::StringArray names;
    if (! fits (0, sizeof (IMAGE_DOS_HEADER)))
        return names;
    IMAGE_DOS_HEADER dos;
    std::memcpy (&dos, bytes, sizeof (dos));
    // e_lfanew is signed. A negative value becomes a huge size_t here, so fits rejects it rather
    // than reading before the buffer.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || ! fits (static_cast<std::size_t> (dos.e_lfanew), sizeof (IMAGE_NT_HEADERS64)))
        return names;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy (&nt, bytes + dos.e_lfanew, sizeof (nt));
    // Only PE32+ (64-bit) images are accepted; a 32-bit image yields an empty list.
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return names;

    // The section table starts right after the optional header, and that header's size comes from
    // the file header, not from sizeof. With e_lfanew 0x80 and SizeOfOptionalHeader 240, the table
    // starts at 128 + 24 + 240 = 392.
    const auto sectionsAt = static_cast<std::size_t> (dos.e_lfanew) + offsetof (IMAGE_NT_HEADERS64, OptionalHeader)
                          + nt.FileHeader.SizeOfOptionalHeader;
    // A relative address in the image as an offset in the file, or 0.
    const auto offsetOf = [&] (DWORD address) -> std::size_t {
        // The address is mapped through the section whose raw data covers it. With VirtualAddress
        // 0x2000, PointerToRawData 0x400 and address 0x2010, the file offset is 0x410. Zero
        // doubles as "not found", and a truncated section table also ends the search with 0.
        for (WORD s = 0; s < nt.FileHeader.NumberOfSections; ++s)
        {
            IMAGE_SECTION_HEADER section;
            if (! fits (sectionsAt + s * sizeof (section), sizeof (section)))
                return 0;
            std::memcpy (&section, bytes + sectionsAt + s * sizeof (section), sizeof (section));
            if (address >= section.VirtualAddress && address < section.VirtualAddress + section.SizeOfRawData)
                return address - section.VirtualAddress + section.PointerToRawData;
        }
        return 0;
    };

    const auto& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto exportsAt = offsetOf (directory.VirtualAddress);
    // There is no list when the export directory is absent (Size 0), maps to no section, or runs
    // past the end of the file.
    if (directory.Size == 0 || exportsAt == 0 || ! fits (exportsAt, sizeof (IMAGE_EXPORT_DIRECTORY)))
        return names;
    IMAGE_EXPORT_DIRECTORY exports;
    std::memcpy (&exports, bytes + exportsAt, sizeof (exports));
    // AddressOfNames points to an array of 32-bit relative addresses, one per named export, and
    // each of those points to the name's bytes.
    const auto namesAt = offsetOf (exports.AddressOfNames);
    for (DWORD i = 0; i < exports.NumberOfNames; ++i)
    {
        DWORD nameAddress = 0;
        // The loop stops at the first entry that cannot be read and keeps the names gathered so
        // far.
        if (namesAt == 0 || ! fits (namesAt + i * sizeof (DWORD), sizeof (DWORD)))
            break;
        std::memcpy (&nameAddress, bytes + namesAt + i * sizeof (DWORD), sizeof (DWORD));
        const auto nameAt = offsetOf (nameAddress);
        if (nameAt == 0)
            break;
        const auto* name = reinterpret_cast<const char*> (bytes + nameAt);
        // strnlen caps the name at the bytes left in the file, so a name with no terminator ends
        // at the file's end.
        names.add (juce::String (name, ::strnlen (name, size - nameAt)));
    }
    return names;
}

// The session's named objects, through ntdll's object-directory calls (a
// system DLL; what Windows' own object viewers use).
struct ObjectDirectoryEntry
{
    // The record the directory query writes at the start of the buffer is read as these two
    // counted strings: the object's name, then its type's name.
    UNICODE_STRING name;
    UNICODE_STRING typeName;
};
using OpenDirectory = NTSTATUS (NTAPI*) (PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
using QueryDirectory = NTSTATUS (NTAPI*) (HANDLE, PVOID, ULONG, BOOLEAN, BOOLEAN, PULONG, PULONG);
constexpr ACCESS_MASK directoryQuery = 0x0001;

juce::String text (const UNICODE_STRING& s)
{
    // UNICODE_STRING lengths are in bytes and the text need not be terminated, so the character
    // count is Length / 2. For example, 14 bytes gives 7 characters.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s.Buffer)),
                         static_cast<size_t> (s.Length / sizeof (WCHAR)));
}
} // namespace

std::filesystem::path makeRunDirectory()
{
    // The process id plus the millisecond tick count keep concurrent runs, and successive runs of
    // one process, in separate folders.
    const auto name = "velmor-vst3-host-" + std::to_string (::GetCurrentProcessId()) + "-" + std::to_string (::GetTickCount64());
    const auto directory = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    // create_directory returns false when the folder already exists as well as on error. Either
    // way the empty path tells the caller there is no run folder.
    if (! std::filesystem::create_directory (directory, error))
        return {};
    return directory;
}

// The variable is set in this process's own environment, so modules loaded later, and processes
// started from here, read the same root.
void keepModulesInRunDirectory (const std::filesystem::path& runDirectory)
{
    // The editors keep their settings in the user's application-data folder
    // (the Wine prefix's own, under Wine).
    const std::string variable (platform::sessionNamespaceRootVariable);
    ::SetEnvironmentVariableA (variable.c_str(), namespaceRootFor (runDirectory).c_str());
}

juce::File moduleBinary (const juce::String& bundlePath, const juce::String& name)
{
    // The binary sits inside the bundle at Contents/x86_64-win/<name>.vst3. For "C:\b\Pre.vst3"
    // with name "Pre", that is "C:\b\Pre.vst3\Contents\x86_64-win\Pre.vst3".
    return juce::File (bundlePath).getChildFile ("Contents/x86_64-win").getChildFile (name + ".vst3");
}

juce::String hostedModulePath (const juce::String& bundlePath)
{
    return moduleBinary (bundlePath, juce::File (bundlePath).getFileNameWithoutExtension()).getFullPathName();
}

juce::String vst3EntryPoints()
{
    // The names are listed in the case-sensitive sorted order and single-space joining that
    // exportedSymbols produces, so the two strings can be compared directly.
    return "ExitDll GetPluginFactory InitDll";
}

juce::String exportedSymbols (const juce::File& binary)
{
    juce::MemoryBlock file;
    if (! binary.loadFileAsData (file))
        return "(the binary could not be read)";
    auto names = exportNames (file);
    names.sort (false);
    return names.joinIntoString (" ");
}

std::vector<std::string> consoleSharedMemoryLeft (const std::filesystem::path& runDirectory)
{
    std::vector<std::string> left;
    const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
    // The two directory calls are looked up by name in the already-loaded ntdll rather than
    // linked.
    const auto open = reinterpret_cast<OpenDirectory> (reinterpret_cast<void*> (::GetProcAddress (ntdll, "NtOpenDirectoryObject")));
    const auto query = reinterpret_cast<QueryDirectory> (reinterpret_cast<void*> (::GetProcAddress (ntdll, "NtQueryDirectoryObject")));
    if (open == nullptr || query == nullptr)
        return { "(the session's objects cannot be listed)" };

    DWORD session = 0;
    ::ProcessIdToSessionId (::GetCurrentProcessId(), &session);
    // The session's named objects live under \Sessions\<id>\BaseNamedObjects, for example
    // "\Sessions\1\BaseNamedObjects".
    const auto path = L"\\Sessions\\" + std::to_wstring (session) + L"\\BaseNamedObjects";
    // Both lengths are in bytes without the terminator. The buffer points into path, which stays
    // alive until the open call returns.
    UNICODE_STRING pathName { static_cast<USHORT> (path.size() * sizeof (WCHAR)), static_cast<USHORT> (path.size() * sizeof (WCHAR)),
                              const_cast<PWSTR> (path.c_str()) };
    OBJECT_ATTRIBUTES attributes {};
    attributes.Length = sizeof (attributes);
    attributes.ObjectName = &pathName;
    HANDLE directory = nullptr;
    // A negative NTSTATUS is a failure.
    if (open (&directory, directoryQuery, &attributes) < 0)
        return { "(the session's object directory cannot be opened)" };

    const auto prefix = juce::String (namespaceRootFor (runDirectory)) + ".";
    // The buffer is 8-byte aligned because the returned record holds pointers.
    alignas (8) unsigned char buffer[4096];
    ULONG context = 0;
    for (bool first = true;; first = false)
    {
        ULONG length = 0;
        // Entries are read one at a time. Only the first call restarts the scan, and context
        // carries the position between calls. Any nonzero status, including the end of the list,
        // ends the loop.
        if (query (directory, buffer, sizeof (buffer), TRUE, first ? TRUE : FALSE, &context, &length) != 0)
            break;
        const auto* entry = reinterpret_cast<const ObjectDirectoryEntry*> (buffer);
        const auto name = text (entry->name);
        // Only Section (shared-memory) objects with the root and a dot count. The dot keeps root
        // "…-5678" from matching an object of a run named "…-56789".
        if (text (entry->typeName) == "Section" && name.startsWith (prefix))
            left.push_back (name.toStdString());
    }
    ::CloseHandle (directory);
    // An empty list means the run left no such object.
    return left;
}
} // namespace velmor::testing
