/*
 * Tests UserPresetStore against a temporary application-data folder. Saving picks a free numbered
 * name and writes the parameter state as XML with the level-match parameter off; listing, loading
 * and deleting act on the exact file names found in the preset folder. Loading checks the file
 * (root type, finite numbers, size, nesting), runs the format's migration and then applies the
 * whole state or none of it. migrateLegacyPresets copies missing regular preset files from the
 * older folders. PresetTestProcessor supplies a value-tree state with three parameters, and the
 * fixture creates each store after redirecting the data folder and destroys it before restoring
 * it.
 */
#include "velmor/kit/services/user_preset_store.h"

#include "kit_services_test_support.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using namespace velmor;

// A processor with the channel strip's state type and a few of its
// parameters, enough to round-trip states through preset files.
class PresetTestProcessor : public juce::AudioProcessor
{
public:
    // The state type becomes the file's root tag; the PRE format expects VELMORPRE, so any other
    // root loads as "not a VELMOR PRE preset".
    explicit PresetTestProcessor (const char* stateType = "VELMORPRE")
        : parameters (*this, nullptr, stateType, makeLayout())
    {
    }

    // input ranges -24 to 24 with default 0, levelmatch is the parameter saving turns off, and
    // lowcutfreq (20 to 400, default 50) is the node the migration below adds.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "input", 1 }, "Input",
                                                                 juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "levelmatch", 1 }, "Level Match", false));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lowcutfreq", 1 }, "Low Cut",
                                                                 juce::NormalisableRange<float> (20.0f, 400.0f), 50.0f));
        return layout;
    }

    // Converts a plain value to the 0..1 range before setting, so tests write real units: input 6
    // becomes (6 + 24) / 48 = 0.625.
    void set (const char* id, float plainValue)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Reads back the plain value, so checks compare in the same units set used.
    float get (const char* id) { return parameters.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState parameters;

    const juce::String getName() const override { return "preset test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Both state methods stay empty: the store reads and writes through parameters directly.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Stands in for the processor's migration: adds the "lowcutfreq" node that
// states of older versions lack, never changing an existing one.
void addMissingLowCut (juce::ValueTree& tree)
{
    // An existing lowcutfreq node of any value ends the function, so the migration never
    // overwrites a stored value.
    for (const auto& child : tree)
        if (child.getProperty ("id").toString() == "lowcutfreq")
            return;
    juce::ValueTree node ("PARAM");
    // 100 differs from both the default 50 and the 300 set in LoadingRunsTheMigration, so the
    // check there shows the migration ran.
    node.setProperty ("id", "lowcutfreq", nullptr).setProperty ("value", 100.0, nullptr);
    tree.appendChild (node, nullptr);
}

class UserPresetStoreTest : public test::TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        // The data folder is redirected before the store is built, so the store's preset folder
        // lies under root.
        TemporaryFolderTest::SetUp();
        config = std::make_unique<test::ScopedApplicationDataFolder> (root);
        store = std::make_unique<UserPresetStore> (processor.parameters, makePreUserPresetFormat (addMissingLowCut));
        // Where the store is expected to keep its files: the company folder, the product and
        // Presets.
        folder = root.getChildFile ("VELMOR TOOLS/VELMOR PRE/Presets");
    }

    void TearDown() override
    {
        // Released in reverse order of SetUp: the store before the folder redirect, and both
        // before the temporary root goes.
        store.reset();
        config.reset();
        TemporaryFolderTest::TearDown();
    }

    // The whole state as XML text, so failed loads can be checked for leaving every parameter as
    // it was.
    juce::String stateText() { return processor.parameters.copyState().toXmlString(); }

    void writePreset (const juce::String& fileName, const juce::String& text)
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // replaceWithText writes the file as a whole; the ASSERTs stop only this helper, so
        // callers go on even when writing failed.
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (text));
    }

    // Builds a preset in the store's own layout: XML declaration, CRLF line ends, root tag type,
    // input and levelmatch on. inputValue puts raw text in place of the number; levelmatch is 1.0
    // here so tests can show loading forces it off.
    juce::String presetText (float input, const char* type = "VELMORPRE", const char* inputValue = nullptr)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<") + type + ">\r\n  <PARAM id=\"input\" value=\""
             + (inputValue != nullptr ? juce::String (inputValue) : juce::String (input))
             + "\"/>\r\n  <PARAM id=\"levelmatch\" value=\"1.0\"/>\r\n</" + type + ">\r\n";
    }

    juce::File folder;
    std::unique_ptr<test::ScopedApplicationDataFolder> config;
    // Declared before store, so the processor whose parameters the store uses is destroyed after
    // it.
    PresetTestProcessor processor;
    std::unique_ptr<UserPresetStore> store;
};

TEST_F (UserPresetStoreTest, SavesListsLoadsAndDeletes)
{
    processor.set ("input", 6.0f);
    juce::String used;
    ASSERT_TRUE (store->saveUserPreset ("My Mix", used).wasOk());
    EXPECT_EQ (used, "My Mix");
    EXPECT_TRUE (folder.getChildFile ("My Mix.velmorpre").existsAsFile());

    processor.set ("input", -3.0f);
    ASSERT_TRUE (store->saveUserPreset ("My Mix", used).wasOk());
    // Saving under a taken name appends a number from 2 upwards: the second "My Mix" becomes "My
    // Mix 2", the third "My Mix 3".
    EXPECT_EQ (used, "My Mix 2");
    ASSERT_TRUE (store->saveUserPreset ("My Mix", used).wasOk());
    EXPECT_EQ (used, "My Mix 3");

    EXPECT_EQ (store->listUserPresets(), juce::StringArray ({ "My Mix", "My Mix 2", "My Mix 3" }));

    // Loading restores the value each file was saved with, not the latest one.
    ASSERT_TRUE (store->loadUserPreset ("My Mix").wasOk());
    EXPECT_FLOAT_EQ (processor.get ("input"), 6.0f);
    ASSERT_TRUE (store->loadUserPreset ("My Mix 2").wasOk());
    EXPECT_FLOAT_EQ (processor.get ("input"), -3.0f);

    ASSERT_TRUE (store->deleteUserPreset ("My Mix 2").wasOk());
    EXPECT_EQ (store->listUserPresets(), juce::StringArray ({ "My Mix", "My Mix 3" }));

    // Deleting and loading a name that is gone both report the same message.
    const auto again = store->deleteUserPreset ("My Mix 2");
    EXPECT_EQ (again.getErrorMessage(), "The selected preset no longer exists.");
    EXPECT_EQ (store->loadUserPreset ("My Mix 2").getErrorMessage(), "The selected preset no longer exists.");
}

TEST_F (UserPresetStoreTest, FileIsTheStateTreeWithLevelMatchOff)
{
    // The parameter is on while saving, yet the file must hold 0.
    processor.set ("levelmatch", 1.0f);
    juce::String used;
    ASSERT_TRUE (store->saveUserPreset ("Matched", used).wasOk());

    const auto text = folder.getChildFile ("Matched.velmorpre").loadFileAsString();
    // The file starts with the XML declaration and a CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VELMORPRE"));
    auto* node = xml->getChildByAttribute ("id", "levelmatch");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getDoubleAttribute ("value", -1.0), 0.0);

    // A file that says otherwise still loads with level matching off.
    writePreset ("On.velmorpre", presetText (2.0f));
    ASSERT_TRUE (store->loadUserPreset ("On").wasOk());
    EXPECT_EQ (processor.get ("levelmatch"), 0.0f);
    EXPECT_FLOAT_EQ (processor.get ("input"), 2.0f);
}

TEST_F (UserPresetStoreTest, LoadingRunsTheMigration)
{
    // The file below has no lowcutfreq node, so after loading the value comes from the migration,
    // not from the 300 set here: loading replaces the state instead of merging it.
    processor.set ("lowcutfreq", 300.0f);
    writePreset ("Old.velmorpre", presetText (1.0f));
    ASSERT_TRUE (store->loadUserPreset ("Old").wasOk());
    EXPECT_FLOAT_EQ (processor.get ("lowcutfreq"), 100.0f);
}

struct NameCase
{
    const char* requested;
    const char* stored;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.requested; }

class PresetNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (PresetNames, FollowTheNameRule)
{
    // Worked cases: in "  a/b:c?.  " spaces are trimmed, each of / : ? becomes '-' and the
    // trailing dot goes, giving "a-b-c-". Names of only spaces and dots become "User Preset".
    // Longer names are cut to 64 characters and trimmed again, so 63 digits plus " . x" loses
    // everything after the digits.
    EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (GetParam().requested)), juce::String::fromUTF8 (GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PresetNames,
    ::testing::Values (NameCase { "  a/b:c?.  ", "a-b-c-" }, NameCase { "   ", "User Preset" }, NameCase { "...", "User Preset" },
                       NameCase { " . . ", "User Preset" }, NameCase { "<>:\"/\\|?*", "---------" },
                       NameCase { "Drums ", "Drums" }, NameCase { "Grüße", "Grüße" },
                       NameCase { "0123456789012345678901234567890123456789012345678901234567890123456789",
                                  "0123456789012345678901234567890123456789012345678901234567890123" },
                       NameCase { "012345678901234567890123456789012345678901234567890123456789012 . x", "012345678901234567890123456789012345678901234567890123456789012" }));

TEST_F (UserPresetStoreTest, ListsOnlyPresetFilesSortedIgnoringCase)
{
    // Only regular files with the extension are listed, by name without it; "Beta" sorts between
    // "alpha" and "gamma" because case is ignored.
    for (auto* name : { "gamma", "alpha", "Beta" })
        writePreset (juce::String (name) + ".velmorpre", presetText (0.0f));
    // A folder with the preset extension, a file of the other editor's extension and a leftover
    // partial save are all left out.
    ASSERT_TRUE (folder.getChildFile ("folder.velmorpre").createDirectory().wasOk());
    writePreset ("other.velmorbus", presetText (0.0f));
    writePreset (".velmor-save-0123.partial", presetText (0.0f)); // left by a crash

    EXPECT_EQ (store->listUserPresets(), juce::StringArray ({ "alpha", "Beta", "gamma" }));
}

// A pipe (or device) named like a preset would block a reader forever.
#ifndef _WIN32
TEST_F (UserPresetStoreTest, EntriesThatAreNoRegularFilesAreNeverRead)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // A named pipe with no writer: opening it for reading would block, so every path below must
    // skip it before reading.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.velmorpre").getFullPathName().toRawUTF8(), 0600), 0);
    // Older folder that migration reads from; it holds a pipe as well.
    const auto legacy = root.getChildFile ("Razorazored/VELMOR PRE/Presets");
    ASSERT_TRUE (legacy.createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (legacy.getChildFile ("Old Pipe.velmorpre").getFullPathName().toRawUTF8(), 0600), 0);

    // Listing, loading, reading a pipe directly and migrating all treat it as absent or failed.
    EXPECT_TRUE (store->listUserPresets().isEmpty());
    EXPECT_EQ (store->loadUserPreset ("Pipe").getErrorMessage(), "The selected preset no longer exists.");
    juce::ValueTree tree;
    EXPECT_TRUE (store->readPresetFile (folder.getChildFile ("Pipe.velmorpre"), tree).failed());
    store->migrateLegacyPresets();
    EXPECT_FALSE (folder.getChildFile ("Old Pipe.velmorpre").exists());
}
#endif

TEST_F (UserPresetStoreTest, MissingFolderListsNothing)
{
    // No folder yet: the list is empty and the folder is not required to exist.
    EXPECT_TRUE (store->listUserPresets().isEmpty());
}

// "Drums " (a file copied in by hand) and "Drums" are two presets: each
// command acts on the file the listing showed.
TEST_F (UserPresetStoreTest, LoadAndDeleteActOnTheListedFile)
{
    writePreset ("Drums .velmorpre", presetText (3.0f));
    writePreset ("Drums.velmorpre", presetText (9.0f));
    // "Drums" sorts before "Drums ", and both are listed as they stand on disk.
    ASSERT_EQ (store->listUserPresets(), juce::StringArray ({ "Drums", "Drums " }));

    // Loading uses the listed name as given, trailing space included, so it reads the 3.0 file and
    // not the 9.0 one.
    ASSERT_TRUE (store->loadUserPreset ("Drums ").wasOk());
    EXPECT_FLOAT_EQ (processor.get ("input"), 3.0f);

    ASSERT_TRUE (store->deleteUserPreset ("Drums ").wasOk());
    EXPECT_FALSE (folder.getChildFile ("Drums .velmorpre").exists());
    EXPECT_TRUE (folder.getChildFile ("Drums.velmorpre").existsAsFile());

    // A name with a path separator or an empty name fails instead of reaching another file.
    for (auto* outside : { "../x", "a/b", "" })
        EXPECT_TRUE (store->deleteUserPreset (outside).failed()) << outside;
}

// Names at and near the length limit still find a free numbered name that
// obeys the name rule; names taken by anything on disk are skipped.
TEST_F (UserPresetStoreTest, FreeNameSearchEndsForEveryName)
{
    // Names at 64 characters, at 63, with dots in the middle that would be trimmed once the end is
    // cut, and with a leading dot.
    const juce::String longNames[] = {
        juce::String::repeatedString ("x", 64),
        juce::String::repeatedString ("x", 63),
        "ab" + juce::String::repeatedString (".", 61) + "c",
        "." + juce::String::repeatedString ("y", 63),
    };

    for (const auto& name : longNames)
    {
        juce::StringArray used;
        // Twelve saves of one name must give twelve different names, each within the limit, each
        // unchanged by sanitisePresetName and each written to disk, so the number suffix must fit
        // inside the length limit.
        for (int i = 0; i < 12; ++i)
        {
            juce::String u;
            ASSERT_TRUE (store->saveUserPreset (name, u).wasOk()) << name;
            EXPECT_LE (u.length(), maxPresetNameLength);
            EXPECT_EQ (sanitisePresetName (u), u);
            EXPECT_TRUE (folder.getChildFile (u + ".velmorpre").existsAsFile()) << u;
            EXPECT_FALSE (used.contains (u)) << u;
            used.add (u);
        }
    }

    // A folder takes the name "Taken 2", so saving cannot write there.
    ASSERT_TRUE (folder.getChildFile ("Taken 2.velmorpre").createDirectory().wasOk());
#ifndef _WIN32
    // A dangling link takes its name too (and is never written through).
    ASSERT_TRUE (root.getChildFile ("nowhere").createSymbolicLink (folder.getChildFile ("Taken 3.velmorpre"), true));
#else
    ASSERT_TRUE (folder.getChildFile ("Taken 3.velmorpre").createDirectory().wasOk());
#endif
    juce::String u;
    // The first save takes "Taken"; the second skips the folder at 2 and the link at 3 and lands
    // on 4.
    ASSERT_TRUE (store->saveUserPreset ("Taken", u).wasOk());
    ASSERT_TRUE (store->saveUserPreset ("Taken", u).wasOk());
    EXPECT_EQ (u, "Taken 4");
    // The dangling link pointed at "nowhere", which must still not exist, so nothing was written
    // through it.
    EXPECT_FALSE (root.getChildFile ("nowhere").exists());
}

// Two instances saving one name at the same moment each get a file of their
// own.
TEST_F (UserPresetStoreTest, ConcurrentSavesNeverOverwriteEachOther)
{
    PresetTestProcessor other;
    // A second store over the same folder, as another plug-in instance would have.
    UserPresetStore otherStore (other.parameters, makePreUserPresetFormat (addMissingLowCut));
    processor.set ("input", 1.0f);
    other.set ("input", 2.0f);

    // Each side saves "Race" 40 times at once; namesA is touched only by the thread and namesB
    // only by this one, and both are read after the join.
    constexpr int rounds = 40;
    juce::StringArray namesA, namesB;
    std::thread a ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            juce::String u;
            if (const auto result = store->saveUserPreset ("Race", u); result.wasOk())
                namesA.add (u);
            else
                ADD_FAILURE() << result.getErrorMessage();
        }
    });
    for (int i = 0; i < rounds; ++i)
    {
        juce::String u;
        if (otherStore.saveUserPreset ("Race", u).wasOk())
            namesB.add (u);
    }
    a.join();

    // All 80 saves succeed, no name is reported to both stores, and 80 files exist.
    ASSERT_EQ (namesA.size(), rounds);
    ASSERT_EQ (namesB.size(), rounds);
    for (const auto& name : namesA)
        EXPECT_FALSE (namesB.contains (name)) << name;
    EXPECT_EQ (store->listUserPresets().size(), 2 * rounds);

    // Each file holds the state of the instance that reported it.
    for (const auto& name : namesB)
    {
        juce::ValueTree tree;
        ASSERT_TRUE (store->readPresetFile (folder.getChildFile (name + ".velmorpre"), tree).wasOk());
        // Every file reported to the second store holds its input 2, so neither store wrote over a
        // file the other had claimed.
        EXPECT_EQ ((float) tree.getChildWithProperty ("id", "input").getProperty ("value"), 2.0f) << name;
    }
}

#ifndef _WIN32
// A write that fails (here: the file-size limit) is reported, leaves no file
// behind and keeps an existing preset as it was.
TEST_F (UserPresetStoreTest, FailedWriteIsReportedAndLeavesNothing)
{
    juce::String used;
    ASSERT_TRUE (store->saveUserPreset ("Keep", used).wasOk());
    const auto before = folder.getChildFile ("Keep.velmorpre").loadFileAsString();

    // The file-size limit is set to 16 bytes, so writing the preset fails; SIGXFSZ is ignored
    // meanwhile so the write returns an error rather than ending the process.
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    // This save would choose "Keep 2", since "Keep" exists.
    const auto result = store->saveUserPreset ("Keep", used);

    // Restored before any check, so failure output and later tests are not held to the 16-byte
    // limit.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (result.getErrorMessage(), "The preset could not be written.");
    // One entry in the folder: no partial file of the failed write is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (folder.getChildFile ("Keep.velmorpre").loadFileAsString(), before);
}
#endif

//==============================================================================
struct DamagedCase
{
    const char* what;
    // Turns the valid preset text into the damaged one.
    std::function<juce::String (const juce::String& valid)> make;
    // The error message loading must report.
    const char* message;
};

void PrintTo (const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedPresets : public UserPresetStoreTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P (DamagedPresets, LoadAsAnErrorAndChangeNothing)
{
    // Input is 5 while the file says -7, so any change applied before the load fails shows up in
    // the state text.
    processor.set ("input", 5.0f);
    const auto before = stateText();

    writePreset ("Bad.velmorpre", GetParam().make (presetText (-7.0f)));
    EXPECT_EQ (store->loadUserPreset ("Bad").getErrorMessage(), GetParam().message);
    EXPECT_EQ (stateText(), before);
}

const char* const damaged = "The selected preset is damaged.";
const char* const notPre = "The selected file is not a VELMOR PRE preset.";

// Truncated drops the last 20 characters, cutting the closing tag; nan, inf, 1e999 (which
// overflows a double) and words fail the finite-number check; Huge adds a comment of
// maxPresetFileBytes characters so the file exceeds the size limit; in DeeplyNested each "/>" sits
// inside an attribute value, so none of the 50000 elements closes and the nesting grows that deep.
INSTANTIATE_TEST_SUITE_P (
    Cases, DamagedPresets,
    ::testing::Values (
        DamagedCase { "NotXml", [] (auto&) { return juce::String ("just some text"); }, damaged },
        DamagedCase { "Empty", [] (auto&) { return juce::String(); }, damaged },
        DamagedCase { "Truncated", [] (auto& valid) { return valid.substring (0, valid.length() - 20); }, damaged },
        DamagedCase { "OtherRoot", [] (auto& valid) { return valid.replace ("VELMORPRE", "VELMORBUS"); }, notPre },
        DamagedCase { "NotANumber", [] (auto& valid) { return valid.replace ("-7", "nan"); }, damaged },
        DamagedCase { "Infinite", [] (auto& valid) { return valid.replace ("-7", "inf"); }, damaged },
        DamagedCase { "Overflow", [] (auto& valid) { return valid.replace ("-7", "1e999"); }, damaged },
        DamagedCase { "Words", [] (auto& valid) { return valid.replace ("-7", "loud"); }, damaged },
        DamagedCase { "Huge",
                      [] (auto& valid) {
                          return valid.replace ("</VELMORPRE>", "<!--" + juce::String::repeatedString ("x", (int) maxPresetFileBytes) + "--></VELMORPRE>");
                      },
                      damaged },
        DamagedCase { "DeeplyNested",
                      [] (auto& valid) {
                          return valid.replace ("</VELMORPRE>", juce::String::repeatedString ("<a x=\"/>\">", 50000) + "</VELMORPRE>");
                      },
                      damaged }),
    [] (const auto& info) { return std::string (info.param.what); });

// Seeded mutations of a valid preset: every result either loads completely
// (finite values, the right type) or fails and changes nothing.
TEST_F (UserPresetStoreTest, MutatedFilesNeverHalfApply)
{
    processor.set ("input", 5.0f);
    const auto valid = presetText (-7.0f);
    const auto validBytes = std::string (valid.toRawUTF8());
    // A fixed seed makes every round the same on each run, so a failing byte string can be
    // reproduced.
    juce::Random random (19);
    // Mutation bytes: XML punctuation, letters of the tags and attributes, number characters and a
    // few bytes that are not valid UTF-8 alone.
    const char* const alphabet = "<>/\"'=!?-[]&;# \r\nPARMidvalue0123456789.eE+naifVELMORPREBUS\x01\xc3\xff";
    const auto alphabetLength = (int) std::strlen (alphabet);

    int loaded = 0;
    for (int round = 0; round < 1500; ++round)
    {
        auto bytes = validBytes;
        // One to four edits, each replacing a byte, deleting up to eight, inserting one or cutting
        // the text at a random position; the loop stops once the text is empty.
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits && ! bytes.empty(); ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            switch (random.nextInt (4))
            {
                case 0: bytes[at] = alphabet[random.nextInt (alphabetLength)]; break;
                case 1: bytes.erase (at, (size_t) random.nextInt (8) + 1); break;
                case 2: bytes.insert (at, 1, alphabet[random.nextInt (alphabetLength)]); break;
                default: bytes.resize (at); break;
            }
        }

        const auto file = folder.getChildFile ("Fuzz.velmorpre");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        {
            // (replaceWithData would delete the file for no bytes.)
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && out.write (bytes.data(), bytes.size()));
        }

        const auto before = stateText();
        const auto result = store->loadUserPreset ("Fuzz");
        if (result.wasOk())
        {
            ++loaded;
            // A load that succeeds must leave the right state type, finite values for all three
            // parameters and level match off.
            EXPECT_EQ (processor.parameters.state.getType().toString(), "VELMORPRE");
            for (auto* id : { "input", "levelmatch", "lowcutfreq" })
                EXPECT_TRUE (std::isfinite (processor.get (id))) << bytes;
            EXPECT_EQ (processor.get ("levelmatch"), 0.0f);
        }
        else
        {
            // A load that fails must leave the state as it was and report one of the two known
            // messages.
            EXPECT_EQ (stateText(), before) << bytes;
            EXPECT_TRUE (result.getErrorMessage() == damaged || result.getErrorMessage() == notPre) << result.getErrorMessage();
        }
        // Input is set back to 5 so every round starts from the same state.
        processor.set ("input", 5.0f);
    }
    // At least one mutated file must still load, so the success branch is exercised too.
    EXPECT_GT (loaded, 0);
}

//==============================================================================
TEST_F (UserPresetStoreTest, LegacyCopyAddsOnlyMissingRealFiles)
{
    // Two older folders: "Razorazored" and "Velmor Tools", which differs from the current "VELMOR
    // TOOLS" only by case.
    const auto razorazored = root.getChildFile ("Razorazored/VELMOR PRE/Presets");
    const auto velmorTools = root.getChildFile ("Velmor Tools/VELMOR PRE/Presets");
    ASSERT_TRUE (razorazored.createDirectory().wasOk());
    ASSERT_TRUE (velmorTools.createDirectory().wasOk());

    // The current folder already has "Existing" with input 1; "Both" exists in both older folders
    // with 3 and 4.
    writePreset ("Existing.velmorpre", presetText (1.0f));
    ASSERT_TRUE (razorazored.getChildFile ("Existing.velmorpre").replaceWithText (presetText (2.0f)));
    ASSERT_TRUE (razorazored.getChildFile ("Both.velmorpre").replaceWithText (presetText (3.0f)));
    ASSERT_TRUE (velmorTools.getChildFile ("Both.velmorpre").replaceWithText (presetText (4.0f)));
    ASSERT_TRUE (velmorTools.getChildFile ("Only Old.velmorpre").replaceWithText (presetText (5.0f)));
    ASSERT_TRUE (velmorTools.getChildFile ("ignored.txt").replaceWithText ("x"));

#ifndef _WIN32
    // A link to a file outside the preset folders is never copied, and a
    // dangling link in the target is never written through.
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText (presetText (6.0f)));
    // A link in an older folder pointing at a file outside the preset folders.
    ASSERT_TRUE (secret.createSymbolicLink (razorazored.getChildFile ("Linked.velmorpre"), true));
    const auto outside = root.getChildFile ("outside.txt");
    // A dangling link in the current folder points at outside.txt, and an older folder has a real
    // file of that name.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Dangling.velmorpre"), true));
    ASSERT_TRUE (razorazored.getChildFile ("Dangling.velmorpre").replaceWithText (presetText (7.0f)));
#endif

    store->migrateLegacyPresets();

    auto inputOf = [&] (const char* name) {
        juce::ValueTree tree;
        EXPECT_TRUE (store->readPresetFile (folder.getChildFile (juce::String (name) + ".velmorpre"), tree).wasOk()) << name;
        return (float) tree.getChildWithProperty ("id", "input").getProperty ("value");
    };
    // Where names ignore case (Windows), "Velmor Tools" is the current
    // folder itself: every file of it is already there and stays as it is.
    const bool caseIgnored = root.getChildFile ("velmor tools/velmor pre/presets").isDirectory();
    // Existing files are never replaced; where case matters, "Both" comes from "Razorazored" (3)
    // and is not replaced by "Velmor Tools" (4).
    EXPECT_EQ (inputOf ("Existing"), 1.0f);
    EXPECT_EQ (inputOf ("Both"), caseIgnored ? 4.0f : 3.0f);
    EXPECT_EQ (inputOf ("Only Old"), 5.0f);
    EXPECT_FALSE (folder.getChildFile ("Linked.velmorpre").exists());
    EXPECT_EQ (folder.getChildFile ("ignored.txt").exists(), caseIgnored);
#ifndef _WIN32
    // Nothing was written through the dangling link.
    EXPECT_FALSE (root.getChildFile ("outside.txt").exists());
#endif
    // The dangling link is neither replaced nor listed, and ignored.txt is not a preset.
    EXPECT_EQ (store->listUserPresets(), juce::StringArray ({ "Both", "Existing", "Only Old" }));

    // Running again (every editor opens runs it) changes nothing.
    store->migrateLegacyPresets();
    EXPECT_EQ (store->listUserPresets(), juce::StringArray ({ "Both", "Existing", "Only Old" }));
}

#ifndef _WIN32
TEST (UserPresetFolders, FollowTheApplicationDataFolder)
{
    test::ScopedEnvironment config ("XDG_CONFIG_HOME", "/tmp/velmor-config");
    // An absolute XDG_CONFIG_HOME is used as the base: company, product and Presets below it.
    EXPECT_EQ (getUserPresetFolder ("VELMOR TOOLS", "VELMOR BUS").getFullPathName(), "/tmp/velmor-config/VELMOR TOOLS/VELMOR BUS/Presets");

    // An empty XDG_CONFIG_HOME is not used; the folder falls back to .config in HOME.
    test::ScopedEnvironment relative ("XDG_CONFIG_HOME", "");
    test::ScopedEnvironment home ("HOME", "/tmp/velmor-home");
    EXPECT_EQ (getUserPresetFolder ("Razorazored", "VELMOR PRE").getFullPathName(), "/tmp/velmor-home/.config/Razorazored/VELMOR PRE/Presets");
}
#else
TEST (UserPresetFolders, FollowTheApplicationDataFolder)
{
    // The system's roaming application-data folder, as JUCE finds it too.
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // The folder must be absolute, or the preset folder would depend on the working directory.
    ASSERT_TRUE (juce::File::isAbsolutePath (appData.getFullPathName()));
    EXPECT_EQ (getUserPresetFolder ("VELMOR TOOLS", "VELMOR BUS"), appData.getChildFile ("VELMOR TOOLS\\VELMOR BUS\\Presets"));
    EXPECT_TRUE (getUserPresetFolder ("Razorazored", "VELMOR PRE").getFullPathName().endsWith ("\\Razorazored\\VELMOR PRE\\Presets"));
}
#endif

// The folder cannot be made (a file stands where a parent folder should be):
// saving says so, writes nothing, and the state and every other file stay.
TEST_F (UserPresetStoreTest, AFolderThatCannotBeCreatedIsReportedAndLosesNothing)
{
    // A file stands where the data folder should be, so no folder below it can be made.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    test::ScopedApplicationDataFolder underAFile (blocker);
    PresetTestProcessor other;
    UserPresetStore blocked (other.parameters, makePreUserPresetFormat (addMissingLowCut));
    other.set ("input", 7.0f);
    const auto stateBefore = other.parameters.copyState().toXmlString();

    // used keeps its value, so a failed save never reports a name.
    juce::String used = "unchanged";
    const auto result = blocked.saveUserPreset ("My Mix", used);

    EXPECT_EQ (result.getErrorMessage(), "The user preset folder could not be created.");
    EXPECT_EQ (used, "unchanged");
    // The blocking file is neither replaced nor changed.
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_EQ (other.parameters.copyState().toXmlString(), stateBefore);
    // The store still answers listing and loading under the blocked folder, with an empty list and
    // the "no longer exists" message.
    EXPECT_TRUE (blocked.listUserPresets().isEmpty());
    EXPECT_EQ (blocked.loadUserPreset ("My Mix").getErrorMessage(), "The selected preset no longer exists.");
}

// Names in any script are file names as they stand, on every system.
TEST_F (UserPresetStoreTest, NamesOutsideAsciiRoundTrip)
{
    // A name mixing non-ASCII characters from three scripts, built from UTF-8 bytes.
    const juce::String name = juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xce\xa9mega \xe6\x97\xa5\xe6\x9c\xac");
    processor.set ("input", 4.0f);
    juce::String used;
    ASSERT_TRUE (store->saveUserPreset (name, used).wasOk());
    // Kept as given, since sanitisePresetName only replaces the reserved characters.
    EXPECT_EQ (used, name);
    EXPECT_TRUE (folder.getChildFile (name + ".velmorpre").existsAsFile());
    EXPECT_EQ (store->listUserPresets(), juce::StringArray (name));

    processor.set ("input", -2.0f);
    ASSERT_TRUE (store->loadUserPreset (name).wasOk());
    EXPECT_FLOAT_EQ (processor.get ("input"), 4.0f);

    ASSERT_TRUE (store->saveUserPreset (name, used).wasOk());
    // Numbering works the same for such names: a second save appends " 2".
    EXPECT_EQ (used, name + " 2");
    ASSERT_TRUE (store->deleteUserPreset (name).wasOk());
    EXPECT_EQ (store->listUserPresets(), juce::StringArray (name + " 2"));
}

TEST (UserPresetFormats, MixBusTexts)
{
    // The mix-bus format with no migration; checks its extension, the parameter saving turns off
    // and its messages.
    const auto bus = makeBusUserPresetFormat ({});
    EXPECT_EQ (bus.extension, ".velmorbus");
    EXPECT_EQ (bus.forcedOffParameter, "gainmatch");
    EXPECT_EQ (bus.messages.damaged, "The selected preset is missing or damaged.");
    EXPECT_EQ (bus.messages.notInstalled, "The preset could not be written.");
}
} // namespace
