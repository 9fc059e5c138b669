#include "velmor/kit/services/user_preset_store.h"

#include "velmor/common/xml_nesting.h"
#include "velmor/platform/file_install.h"
#include "velmor/platform/user_folders.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace velmor
{
namespace
{
const juce::String currentRoot { "VELMOR TOOLS" };
const char* const legacyRoots[] = { "Razorazored", "Velmor Tools" };

// Saves are written to a hidden file of another extension in the preset
// folder, so one left behind by a crash is never listed as a preset.
const juce::String partialPrefix { ".velmor-save-" };
const juce::String partialExtension { ".partial" };

// Candidates "name 2" ... tried before a save gives up.
constexpr int maxNameCandidates = 10000;

// Deeper XML than any preset holds is refused before parsing, so a hostile
// file cannot exhaust the stack of the recursive parser.
constexpr int maxElementDepth = 32;

juce::String stripTrailingDotsAndBlanks (juce::String text)
{
    while (text.endsWithChar ('.') || text.endsWithChar (' '))
        text = text.dropLastCharacters (1);
    return text;
}

// The n-th name tried for a save: the name itself, then "name 2", "name 3",
// ... each shortened so that it still obeys the name rule (and so is its own
// file name).
juce::String candidateName (const juce::String& sanitised, int n)
{
    if (n <= 1)
        return sanitised;

    const auto suffix = " " + juce::String (n);
    auto base = stripTrailingDotsAndBlanks (sanitised.substring (0, maxPresetNameLength - suffix.length()));
    if (base.isEmpty())
        base = "User Preset";
    return base + suffix;
}

bool isRegularFile (const juce::File& file)
{
    return platform::isRegularFile (file.getFullPathName().toStdString());
}

bool entryExists (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

// Another instance may make the same folders at the same moment: a mkdir of
// ours then fails on a parent that has just appeared, so the chain is tried
// again; only a folder that still is not there is a failure.
bool makeFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    for (int attempt = 0; attempt < 4; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return folder.isDirectory();
}

juce::File makePartialFile (const juce::File& folder)
{
    // A Uuid alone can repeat when two threads draw one in the same instant
    // (JUCE seeds each from the clock); the process-wide count cannot.
    static std::atomic<std::uint64_t> made { 0 };
    const auto count = juce::String (static_cast<juce::int64> (made.fetch_add (1)));
    return folder.getChildFile (partialPrefix + juce::Uuid().toString() + "-" + count + partialExtension);
}

// Writes bytes to a new partial file in the folder, flushed to storage and
// checked; an invalid file on any failure (nothing left behind).
juce::File writePartialFile (const juce::File& folder, const juce::MemoryBlock& bytes)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto partial = makePartialFile (folder);
        if (entryExists (partial))
            continue;

        if (platform::writeNewFile (partial.getFullPathName().toStdString(), bytes.getData(), bytes.getSize()))
            return partial;

        if (! entryExists (partial))
            return {};
    }
    return {};
}

bool readWholeFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (! isRegularFile (file))
        return false;

    const auto size = file.getSize();
    if (size < 0 || size > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Read one byte more than allowed, so a file that grew meanwhile is caught.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);
    return (juce::int64) bytes.getSize() <= maxPresetFileBytes && in.getStatus().wasOk();
}

// A parameter value as JUCE writes it: a plain finite decimal number.
bool isFiniteNumberText (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE") && trimmed.containsAnyOf ("0123456789")
        && std::isfinite (trimmed.getDoubleValue());
}

bool valuesAreFinite (const juce::ValueTree& node)
{
    static const juce::Identifier value ("value");
    if (node.hasProperty (value))
    {
        const auto& v = node.getProperty (value);
        if (v.isString() ? ! isFiniteNumberText (v.toString()) : ! std::isfinite ((double) v))
            return false;
    }

    for (const auto& child : node)
        if (! valuesAreFinite (child))
            return false;

    return true;
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // Dangling links, pipes, devices and sockets are no presets.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + extension, juce::File::FollowSymlinks::no))
        if (isRegularFile (file))
            files.add (file);
    return files;
}
} // namespace

//==============================================================================
namespace
{
// The texts both plug-ins share; each store words a few failures its own way.
UserPresetFormat::Messages sharedMessages()
{
    UserPresetFormat::Messages m;
    m.folderNotCreated = "The user preset folder could not be created.";
    m.stateInvalid = "The current plug-in state is invalid.";
    m.notWritten = "The preset could not be written.";
    m.notDeleted = "The selected preset could not be deleted.";
    return m;
}
} // namespace

UserPresetFormat makePreUserPresetFormat (std::function<void (juce::ValueTree&)> migrate)
{
    auto m = sharedMessages();
    m.notInstalled = "The preset could not be installed.";
    m.loadMissing = m.deleteMissing = "The selected preset no longer exists.";
    m.damaged = "The selected preset is damaged.";
    m.wrongType = "The selected file is not a VELMOR PRE preset.";
    return { "VELMOR PRE", ".velmorpre", "levelmatch", std::move (migrate), m };
}

UserPresetFormat makeBusUserPresetFormat (std::function<void (juce::ValueTree&)> migrate)
{
    auto m = sharedMessages();
    m.notInstalled = m.notWritten;
    m.loadMissing = m.damaged = "The selected preset is missing or damaged.";
    m.deleteMissing = m.notDeleted;
    m.wrongType = "The selected file is not a VELMOR BUS preset.";
    return { "VELMOR BUS", ".velmorbus", "gainmatch", std::move (migrate), m };
}

juce::String sanitisePresetName (const juce::String& name)
{
    auto result = name.trim().substring (0, maxPresetNameLength);

    for (auto forbidden : { '<', '>', ':', '"', '/', '\\', '|', '?', '*' })
        result = result.replaceCharacter (forbidden, '-');

    result = stripTrailingDotsAndBlanks (result);
    return result.isEmpty() ? juce::String ("User Preset") : result;
}

void resetParameterInState (juce::ValueTree tree, const juce::String& id)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    if (tree.getProperty (idProperty).toString() == id)
        tree.setProperty (valueProperty, 0.0, nullptr);

    if (juce::Identifier::isValidIdentifier (id) && tree.hasProperty (id))
        tree.setProperty (id, 0.0, nullptr);

    for (auto child : tree)
        resetParameterInState (child, id);
}

juce::File getUserPresetFolder (const juce::String& root, const juce::String& pluginFolder)
{
    const auto base = juce::String (platform::applicationDataFolder());
    if (base.isEmpty() || ! juce::File::isAbsolutePath (base))
        return {};

    return juce::File (base).getChildFile (root).getChildFile (pluginFolder).getChildFile ("Presets");
}

void copyLegacyPresets (const juce::File& legacyFolder, const juce::File& targetFolder, const juce::String& extension)
{
    if (legacyFolder == juce::File() || ! legacyFolder.isDirectory() || legacyFolder.isSymbolicLink())
        return;
    if (! makeFolder (targetFolder))
        return;

    for (const auto& source : findPresetFiles (legacyFolder, extension))
    {
        // A link could lead anywhere (another user's file, a device): only
        // real files of the legacy folder are copied.
        if (source.isSymbolicLink() || ! isRegularFile (source))
            continue;

        const auto target = targetFolder.getChildFile (source.getFileName());
        if (entryExists (target))
            continue;

        juce::MemoryBlock bytes;
        if (! readWholeFile (source, bytes))
            continue;

        const auto partial = writePartialFile (targetFolder, bytes);
        if (partial == juce::File())
            continue;

        if (platform::installFileWithoutReplacing (partial.getFullPathName().toStdString(), target.getFullPathName().toStdString())
            != platform::InstallResult::installed)
            partial.deleteFile();
    }
}

//==============================================================================
UserPresetStore::UserPresetStore (juce::AudioProcessorValueTreeState& s, UserPresetFormat f)
    : state (s), format (std::move (f))
{
    migrateLegacyPresets();
}

juce::File UserPresetStore::getFolder() const
{
    return getUserPresetFolder (currentRoot, format.pluginFolder);
}

juce::File UserPresetStore::getUserPresetFile (const juce::String& name) const
{
    const auto folder = getFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (sanitisePresetName (name) + format.extension);
}

juce::StringArray UserPresetStore::listUserPresets() const
{
    juce::StringArray names;
    for (const auto& file : findPresetFiles (getFolder(), format.extension))
        names.add (file.getFileNameWithoutExtension());

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) {
        return a.toUpperCase().compare (b.toUpperCase()) < 0;
    });
    return names;
}

juce::File UserPresetStore::findListedFile (const juce::String& name) const
{
    // The listing shows file names without their extension, unchanged: the
    // file is found from that name exactly, never from a re-sanitised one
    // ("Drums " and "Drums" are different presets).
    const auto folder = getFolder();
    if (folder == juce::File() || name.isEmpty() || name.containsAnyOf ("/") || name.containsChar (0))
        return {};

    const auto file = folder.getChildFile (name + format.extension);
    return file.getParentDirectory() == folder && file.getFileName() == name + format.extension ? file : juce::File();
}

juce::Result UserPresetStore::saveUserPreset (const juce::String& requestedName, juce::String& usedName)
{
    const auto folder = getFolder();
    if (! makeFolder (folder))
        return juce::Result::fail (format.messages.folderNotCreated);

    auto copy = state.copyState();
    resetParameterInState (copy, format.forcedOffParameter);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return juce::Result::fail (format.messages.stateInvalid);

    const auto text = xml->toString(); // UTF-8 declaration, CR LF line ends
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto partial = writePartialFile (folder, bytes);
    if (partial == juce::File())
        return juce::Result::fail (format.messages.notWritten);

    const auto sanitised = sanitisePresetName (requestedName);
    for (int n = 1; n <= maxNameCandidates; ++n)
    {
        const auto name = candidateName (sanitised, n);
        const auto target = folder.getChildFile (name + format.extension);
        if (entryExists (target))
            continue;

        // Another instance may take the name between the check and here; the
        // install then refuses and the next number is tried.
        const auto result = platform::installFileWithoutReplacing (partial.getFullPathName().toStdString(),
                                                                   target.getFullPathName().toStdString());
        if (result == platform::InstallResult::installed)
        {
            usedName = name;
            return juce::Result::ok();
        }
        if (result == platform::InstallResult::failed)
            break;
    }

    partial.deleteFile();
    return juce::Result::fail (format.messages.notInstalled);
}

juce::Result UserPresetStore::readPresetFile (const juce::File& file, juce::ValueTree& result) const
{
    juce::MemoryBlock bytes;
    if (! readWholeFile (file, bytes))
        return juce::Result::fail (format.messages.damaged);

    const std::string_view raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (! xmlNestsWithin (raw, maxElementDepth))
        return juce::Result::fail (format.messages.damaged);

    const auto text = juce::String::fromUTF8 (raw.data(), (int) raw.size());

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return juce::Result::fail (format.messages.damaged);

    if (! xml->hasTagName (state.state.getType().toString()))
        return juce::Result::fail (format.messages.wrongType);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return juce::Result::fail (format.messages.wrongType);

    if (! valuesAreFinite (tree))
        return juce::Result::fail (format.messages.damaged);

    resetParameterInState (tree, format.forcedOffParameter);
    if (format.migrate)
        format.migrate (tree);

    result = tree;
    return juce::Result::ok();
}

juce::Result UserPresetStore::loadUserPreset (const juce::String& name)
{
    const auto file = findListedFile (name);
    if (file == juce::File() || ! isRegularFile (file))
        return juce::Result::fail (format.messages.loadMissing);

    juce::ValueTree tree;
    if (auto read = readPresetFile (file, tree); read.failed())
        return read;

    state.replaceState (tree);
    return juce::Result::ok();
}

juce::Result UserPresetStore::deleteUserPreset (const juce::String& name)
{
    const auto file = findListedFile (name);
    if (file == juce::File() || ! file.existsAsFile())
        return juce::Result::fail (format.messages.deleteMissing);

    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail (format.messages.notDeleted);
}

void UserPresetStore::migrateLegacyPresets() const
{
    const auto target = getFolder();
    for (const char* root : legacyRoots)
        copyLegacyPresets (getUserPresetFolder (root, format.pluginFolder), target, format.extension);
}
} // namespace velmor
