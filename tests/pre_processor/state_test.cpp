// State chunks: what is saved, how older states are repaired, and what a
// damaged or foreign chunk does (nothing).
#include "processor_test_fixture.h"
#include "common/test_hooks/audio_path_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmor::testing
{
namespace
{
// Adds helpers to ProcessorTest for building, loading and inspecting state chunks.
class StateTest : public ProcessorTest
{
protected:
    // One PARAM element per pair, in order. Ids and values are inserted as written, so a test can
    // store texts such as nan or 1e999.
    static juce::String paramXml (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::String xml;
        for (const auto& [id, v] : values)
            xml << "<PARAM id=\"" << id << "\" value=\"" << v << "\"/>";
        return xml;
    }

    static void load (VelmorPreAudioProcessor& processor, const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Gives the root element of a chunk, or null when the chunk cannot be read as JUCE's binary
    // XML.
    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
    {
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    // The invariant every load must keep, whether it succeeds or not: each parameter finite and
    // inside its range, the model index from 0 to 7, and the help language from 0 to 3.
    static void expectEveryParameterFiniteAndInRange (const VelmorPreAudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* parameter = static_cast<juce::RangedAudioParameter*> (p);
            const float raw = value (processor, parameter->getParameterID().toRawUTF8());
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (raw)) << parameter->getParameterID();
            EXPECT_GE (raw, range.start) << parameter->getParameterID();
            EXPECT_LE (raw, range.end) << parameter->getParameterID();
        }
        EXPECT_GE (processor.getModelIndex(), 0);
        EXPECT_LE (processor.getModelIndex(), 7);
        EXPECT_GE (processor.getHelpState().helpLanguage, 0);
        EXPECT_LE (processor.getHelpState().helpLanguage, 3);
    }
};

TEST_F (StateTest, ASavedStateCarriesTheRootPropertiesAndRoundTrips)
{
    auto source = makeProcessor();
    set (*source, "input", 6.5f);
    set (*source, "model", 4.0f);
    set (*source, "lowcutfreq", 123.0f);
    set (*source, "levelmatch", 1.0f);
    source->setFollowHelp (true);
    source->setHelpLanguage (2);
    // Console ids are saved as lowercase hex without a prefix, so 0xabc123 appears below as
    // abc123.
    ASSERT_TRUE (source->selectConsole (0xabc123));

    const auto chunk = saveState (*source);
    const auto xml = xmlOf (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VELMORPRE");
    EXPECT_EQ (xml->getStringAttribute ("followHelp"), "1");
    EXPECT_EQ (xml->getStringAttribute ("helpLanguage"), "2");
    EXPECT_EQ (xml->getStringAttribute ("consoleGroup"), "abc123");
    // modelHold is never set here and is saved as 0.
    EXPECT_EQ (xml->getStringAttribute ("modelHold"), "0");

    // Gain Match is saved off, whatever it was.
    const auto* gainMatch = xml->getChildByAttribute ("id", "levelmatch");
    ASSERT_NE (gainMatch, nullptr);
    // The fallback of -1 tells a missing attribute apart from a stored 0.
    EXPECT_EQ (gainMatch->getDoubleAttribute ("value", -1.0), 0.0);
    EXPECT_FLOAT_EQ (value (*source, "levelmatch"), 1.0f); // saving changes nothing

    auto target = makeProcessor();
    load (*target, chunk);
    EXPECT_FLOAT_EQ (value (*target, "input"), 6.5f);
    EXPECT_EQ (target->getModelIndex(), 4);
    EXPECT_NEAR (value (*target, "lowcutfreq"), 123.0f, 1.0e-3f);
    // Gain Match was on in the source but loads off, since the chunk held 0.
    EXPECT_FLOAT_EQ (value (*target, "levelmatch"), 0.0f);
    EXPECT_TRUE (target->getHelpState().followHelp);
    EXPECT_EQ (target->getHelpState().helpLanguage, 2);
    EXPECT_EQ (target->getCurrentConsoleId(), 0xabc123u);
    // A successful load asks the gain match stage to reset; the later tests use this flag as the
    // sign that a chunk was taken.
    EXPECT_TRUE (velmor::AudioPathAccess::gainMatch (*target).resetRequested.load());

    // The root properties never stay in the live tree.
    const auto live = target->getParameterState().copyState();
    // On load these are read into the processor's help and console state, and none of them is kept
    // in the parameter tree.
    for (const char* key : { "followHelp", "helpLanguage", "consoleGroup", "modelHold" })
        EXPECT_FALSE (live.hasProperty (key)) << key;

    // A state saved outside any console leaves the console on load.
    auto outside = makeProcessor();
    // A chunk without consoleGroup, as checked just below, sets the target's console to 0.
    load (*target, saveState (*outside));
    EXPECT_EQ (target->getCurrentConsoleId(), 0u);
    EXPECT_EQ (xmlOf (saveState (*outside))->hasAttribute ("consoleGroup"), false);
}

TEST_F (StateTest, OlderStatesAreMigratedWithoutTouchingExistingNodes)
{
    struct Case
    {
        const char* name;
        juce::String params;
        float lowCutFreq, lowCutEnabled, realtimeQuality, bounceQuality, lowCut;
    };

    // Each chunk holds only the listed PARAM nodes. A legacy lowcut step maps to a frequency: 7 to
    // 100 Hz, 12 to 400 Hz, and 0 to the 50 Hz default, with the enable switch left off and lowcut
    // itself kept. bounceQuality follows eco, reading 0 when eco is on and 2 otherwise.
    // realtimeQuality becomes 1 unless it was saved. Nodes already present keep their values, as
    // the last two cases show.
    const Case cases[] = {
        { "legacy low cut 7 becomes 100 Hz, disabled", paramXml ({ { "lowcut", "7" } }), 100.0f, 0.0f, 1.0f, 2.0f, 7.0f },
        { "legacy low cut OFF becomes the default 50 Hz", paramXml ({ { "lowcut", "0" } }), 50.0f, 0.0f, 1.0f, 2.0f, 0.0f },
        { "legacy low cut 12 becomes 400 Hz", paramXml ({ { "lowcut", "12" } }), 400.0f, 0.0f, 1.0f, 2.0f, 12.0f },
        { "no low cut at all", paramXml ({ { "input", "1" } }), 50.0f, 0.0f, 1.0f, 2.0f, 0.0f },
        { "eco on: realtime HIGH, bounce ECO", paramXml ({ { "eco", "1" } }), 50.0f, 0.0f, 1.0f, 0.0f, 0.0f },
        { "eco off: realtime HIGH, bounce HIGH", paramXml ({ { "eco", "0" } }), 50.0f, 0.0f, 1.0f, 2.0f, 0.0f },
        { "realtime NORMAL already saved is kept",
          paramXml ({ { "eco", "1" }, { "realtimeQuality", "0" } }), 50.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "a current state passes unchanged",
          paramXml ({ { "lowcut", "7" }, { "lowcutfreq", "222" }, { "lowcutenabled", "1" }, { "realtimeQuality", "0" }, { "bounceQuality", "1" } }),
          222.0f, 1.0f, 0.0f, 1.0f, 7.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        // The root tag is the one the processor accepts; a different one is ignored, as a later
        // test shows.
        load (*processor, chunkFromXml ("<VELMORPRE>" + c.params + "</VELMORPRE>"));
        EXPECT_NEAR (value (*processor, "lowcutfreq"), c.lowCutFreq, 1.0e-3f);
        EXPECT_FLOAT_EQ (value (*processor, "lowcutenabled"), c.lowCutEnabled);
        EXPECT_FLOAT_EQ (value (*processor, "realtimeQuality"), c.realtimeQuality);
        EXPECT_FLOAT_EQ (value (*processor, "bounceQuality"), c.bounceQuality);
        EXPECT_FLOAT_EQ (value (*processor, "lowcut"), c.lowCut);
    }
}

TEST_F (StateTest, AParameterWithoutANodeKeepsItsValue)
{
    auto processor = makeProcessor();
    // Non-default values with no node in the chunk below must survive the load.
    set (*processor, "texture", 33.0f);
    set (*processor, "mixlink", 1.0f);
    load (*processor, chunkFromXml ("<VELMORPRE>" + paramXml ({ { "input", "2" } }) + "</VELMORPRE>"));
    EXPECT_FLOAT_EQ (value (*processor, "input"), 2.0f);
    EXPECT_FLOAT_EQ (value (*processor, "texture"), 33.0f);
    EXPECT_FLOAT_EQ (value (*processor, "mixlink"), 1.0f);
}

TEST_F (StateTest, RootPropertiesAreReadSafely)
{
    struct Case
    {
        const char* name;
        juce::String attributes;
        int helpLanguage;
        bool followHelp;
        std::uint64_t consoleId;
    };

    // Help language is clamped into 0 to 3, even past the int range (2^31) or at two million
    // digits, and non-numbers read as 0. followHelp reads inf as false and true as true. Console
    // ids are read as hex, with other characters skipped, so zz1q2 gives 0x12, and only the last
    // sixteen digits count.
    const Case cases[] = {
        { "help language 7 reads as 3", "helpLanguage=\"7\"", 3, false, 0 },
        { "help language 2^31 reads as 3", "helpLanguage=\"2147483648\"", 3, false, 0 },
        { "a negative help language reads as 0", "helpLanguage=\"-5\"", 0, false, 0 },
        { "a 2 MB run of digits reads as 3", "helpLanguage=\"" + juce::String::repeatedString ("9", 2 << 20) + "\"", 3, false, 0 },
        { "help language not a number reads as 0", "helpLanguage=\"nan\" followHelp=\"inf\"", 0, false, 0 },
        { "follow help as true", "followHelp=\"true\"", 0, true, 0 },
        { "a console id in hexadecimal", "consoleGroup=\"ff01\"", 0, false, 0xff01 },
        { "non-hex characters of a console id are skipped", "consoleGroup=\"zz1q2\"", 0, false, 0x12 },
        { "a console id without hex digits is console 0", "consoleGroup=\"xyz\"", 0, false, 0 },
        { "a 2 MB console id keeps its last sixteen digits",
          "consoleGroup=\"" + juce::String::repeatedString ("f", 2 << 20) + "1\"", 0, false, 0xfffffffffffffff1ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        // Language 1 is set first, so cases expecting 0 show that the load replaced it rather than
        // leaving it.
        processor->setHelpLanguage (1);
        // Every case also writes input 3, showing that the parameters still load alongside odd
        // root attributes.
        load (*processor, chunkFromXml ("<VELMORPRE " + c.attributes + ">" + paramXml ({ { "input", "3" } }) + "</VELMORPRE>"));
        EXPECT_FLOAT_EQ (value (*processor, "input"), 3.0f);
        EXPECT_EQ (processor->getHelpState().helpLanguage, c.helpLanguage);
        EXPECT_EQ (processor->getHelpState().followHelp, c.followHelp);
        EXPECT_EQ (processor->getCurrentConsoleId(), c.consoleId);
    }
}

TEST_F (StateTest, NonFiniteValuesReadAsTheParametersDefaults)
{
    auto processor = makeProcessor();
    // Headroom and model start away from their defaults, so reading the default afterwards proves
    // a reset rather than a kept value: headroom 3 with a nan node reads 20.4.
    set (*processor, "headroom", 3.0f);
    set (*processor, "model", 3.0f);

    // 1e999 lies beyond any float, and mix likewise reads as its default.
    load (*processor, chunkFromXml ("<VELMORPRE>"
                                    + paramXml ({ { "headroom", "nan" }, { "input", "inf" }, { "output", "-inf" },
                                                  { "model", "NaN" }, { "mix", "1e999" }, { "lowcut", "inf" },
                                                  { "eco", "nan" }, { "texture", "57" } })
                                    + "</VELMORPRE>"));

    EXPECT_NEAR (value (*processor, "headroom"), 20.4f, 1.0e-4f);
    EXPECT_FLOAT_EQ (value (*processor, "input"), 0.0f);
    EXPECT_FLOAT_EQ (value (*processor, "output"), 0.0f);
    EXPECT_EQ (processor->getModelIndex(), 0);
    EXPECT_FLOAT_EQ (value (*processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (value (*processor, "lowcut"), 0.0f);
    EXPECT_FLOAT_EQ (value (*processor, "lowcutfreq"), 50.0f); // migrated from the repaired "lowcut"
    EXPECT_FLOAT_EQ (value (*processor, "texture"), 57.0f);
    expectEveryParameterFiniteAndInRange (*processor);
}

TEST_F (StateTest, DamagedOrForeignChunksChangeNothing)
{
    auto processor = makeProcessor();
    set (*processor, "input", 4.0f);
    processor->setHelpLanguage (2);
    const auto reference = saveState (*processor);
    // A chunk that would change input and help language if it loaded; the damaged variants below
    // are cut from it.
    const auto valid = chunkFromXml ("<VELMORPRE helpLanguage=\"1\">" + paramXml ({ { "input", "-7" } }) + "</VELMORPRE>");

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    // The first eight bytes of the binary frame: the leading marker and the stated length, with no
    // XML after them.
    juce::MemoryBlock headerOnly (valid.getData(), 8);
    // Twelve bytes of bare XML text, without the binary frame.
    juce::MemoryBlock plainText ("<VELMORPRE/>", 12);
    juce::MemoryBlock badLength (valid);
    // Byte 7 is the top byte of the little-endian length held in bytes 4 to 7, so 0x80 there makes
    // the length negative.
    static_cast<char*> (badLength.getData())[7] = (char) 0x80; // a negative length

    std::string deep = "<VELMORPRE>";
    // A hundred thousand opening PARAM tags, never closed, wrapped in a correctly framed chunk.
    for (int i = 0; i < 100000; ++i)
        deep += "<PARAM>";
    juce::MemoryBlock deepChunk;
    {
        juce::MemoryOutputStream out (deepChunk, false);
        out.writeInt (0x21324356);
        // The stated length counts the zero byte written after the text.
        out.writeInt ((int) deep.size() + 1);
        out.write (deep.data(), deep.size());
        out.writeByte (0);
    }

    struct Case { const char* name; juce::MemoryBlock chunk; };
    // The mix-bus chunk is well formed but has another root tag.
    const Case cases[] = {
        { "a mix-bus chunk", chunkFromXml ("<VELMORBUS helpLanguage=\"1\">" + paramXml ({ { "input", "-7" } }) + "</VELMORBUS>") },
        { "a truncated chunk", truncated },
        { "only the header", headerOnly },
        { "XML text without the binary frame", plainText },
        { "a negative stated length", badLength },
        { "nesting a hundred thousand deep", deepChunk },
        { "nothing at all", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        // Each case must leave the state byte-identical and request no gain match reset, which is
        // the sign that nothing was loaded.
        EXPECT_EQ (saveState (*processor), reference);
        EXPECT_FALSE (velmor::AudioPathAccess::gainMatch (*processor).resetRequested.load());
    }

    // A null pointer with a non-zero size is ignored as well.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (*processor), reference);
}

// Seeded mutations of real chunks: bit flips, truncations and spliced
// attributes. Every chunk either loads or is ignored, and leaves every
// parameter finite and in range.
TEST_F (StateTest, MutatedChunksLeaveEveryParameterFiniteAndInRange)
{
    // Model and low cut frequency start away from their defaults, so the base chunk carries
    // non-default values.
    auto processor = makeProcessor();
    set (*processor, "model", 6.0f);
    set (*processor, "lowcutfreq", 80.0f);
    const auto base = saveState (*processor);
    const auto baseXml = xmlOf (base)->toString();

    // Attribute texts to insert into the XML. When the result still parses, it is framed again as
    // binary; otherwise the raw text becomes the chunk.
    const char* splices[] = {
        " value=\"nan\"", " value=\"-inf\"", " value=\"1e39\"", " value=\"-1e39\"", " helpLanguage=\"2147483648\"",
        " consoleGroup=\"not hex\"", " id=\"model\"", " id=\"lowcut\" value=\"1e300\"", " followHelp=\"nan\"",
        " value=\"\"", " value=\"0x7fffffff\"", " modelHold=\"-1\"",
    };

    // A fixed seed makes every run produce the same chunks, so a failing case number can be
    // reproduced.
    std::mt19937 random (20261214u);
    constexpr int caseCount = 3000;
    int loaded = 0;

    for (int n = 0; n < caseCount; ++n)
    {
        juce::MemoryBlock chunk;
        // n % 3 rotates through bit flips, truncation and splicing, with 1000 cases each.
        const int kind = n % 3;

        if (kind == 0)
        {
            chunk = base;
            auto* bytes = static_cast<unsigned char*> (chunk.getData());
            // One to four flips, each of a random bit at a random byte.
            const int flips = 1 + (int) (random() % 4);
            for (int f = 0; f < flips; ++f)
                bytes[random() % chunk.getSize()] ^= (unsigned char) (1u << (random() % 8));
        }
        else if (kind == 1)
        {
            // A prefix of random length, from 0 up to one byte short of the whole chunk.
            chunk = juce::MemoryBlock (base.getData(), random() % base.getSize());
        }
        else
        {
            // Splice an attribute into a random element of the XML text.
            auto text = baseXml;
            int position = -1;
            // Up to eight tries to find an opening tag from a random position, skipping closing
            // tags and the declaration; the splice goes at the first space after it.
            for (int tries = 0; tries < 8 && position < 0; ++tries)
            {
                const int at = text.indexOf ((int) (random() % (unsigned) text.length()), "<");
                if (at >= 0 && text[at + 1] != '/' && text[at + 1] != '?')
                    position = text.indexOfChar (at, ' ');
            }
            if (position < 0)
                position = text.indexOf ("<PARAM") + 6;
            text = text.replaceSection (position, 0, splices[random() % std::size (splices)]);
            if (const auto parsed = juce::parseXML (text))
                juce::AudioProcessor::copyXmlToBinary (*parsed, chunk);
            else
                chunk.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        // The flag is cleared before each load, so it reports only on this load.
        velmor::AudioPathAccess::gainMatch (*processor).resetRequested = false;
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        loaded += velmor::AudioPathAccess::gainMatch (*processor).resetRequested.load() ? 1 : 0;

        SCOPED_TRACE ("case " + juce::String (n));
        expectEveryParameterFiniteAndInRange (*processor);

        // Stops at the first failing case instead of repeating failures for the rest.
        if (HasFailure())
            return;
    }

    // Both outcomes occur: the mutations are neither all fatal nor all harmless.
    EXPECT_GT (loaded, caseCount / 10);
    // Of the 3000 cases, more than 300 must load and at least one must be ignored.
    EXPECT_LT (loaded, caseCount);
}
} // namespace
} // namespace velmor::testing
