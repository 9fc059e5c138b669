// Mix-bus state chunks: what is saved, how older states are completed, and
// what a damaged or foreign chunk does (nothing).
#include "bus_processor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <limits>

namespace velmor::testing
{
namespace
{
using StateTest = BusProcessorTest;

// Builds PARAM children of the kind the state chunk holds. Values stay text, so a test can feed
// "nan", "inf" or "abc".
juce::String paramXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml;
    for (const auto& [id, v] : values)
        xml << "<PARAM id=\"" << id << "\" value=\"" << v << "\"/>";
    return xml;
}

// This returns null when the chunk is not valid JUCE binary XML.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

void expectEveryParameterFiniteAndInRange (const VelmorBusAudioProcessor& bus)
{
    for (auto* p : bus.getParameters())
    {
        auto* parameter = static_cast<juce::RangedAudioParameter*> (p);
        // The NaN fallback makes a parameter that cannot be read fail the finiteness check.
        const float raw = bus.getParameterValue (parameter->getParameterID(), std::numeric_limits<float>::quiet_NaN());
        const auto& range = parameter->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw)) << parameter->getParameterID();
        EXPECT_GE (raw, range.start) << parameter->getParameterID();
        EXPECT_LE (raw, range.end) << parameter->getParameterID();
    }
    // The help language must also stay within 0..3.
    EXPECT_GE (bus.getHelpState().helpLanguage, 0);
    EXPECT_LE (bus.getHelpState().helpLanguage, 3);
}
} // namespace

TEST_F (StateTest, ASavedStateCarriesTheRootPropertiesAndRoundTrips)
{
    VelmorBusAudioProcessor source;
    set (source, "drive", 42.5f);
    set (source, "character", 2.0f);
    set (source, "sweetamount", 150.0f);
    // Gain Match is on in the source. The chunk stores it as 0 (checked below) while the source
    // stays on, so a loaded bus never starts a match.
    set (source, "gainmatch", 1.0f);
    source.setFollowHelp (true);
    source.setHelpLanguage (3);
    // The console id is saved as lowercase hex without a prefix: 0x1a2b becomes "1a2b".
    ASSERT_TRUE (source.selectConsole (0x1a2b));
    // The model link switched off is saved as "0" and restored as disabled.
    source.getConnection().restoreConsoleModelLink (false);

    const auto chunk = saveState (source);
    const auto xml = xmlOf (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VELMORBUS");
    EXPECT_EQ (xml->getStringAttribute ("followHelp"), "1");
    EXPECT_EQ (xml->getStringAttribute ("helpLanguage"), "3");
    EXPECT_EQ (xml->getStringAttribute ("consoleGroup"), "1a2b");
    EXPECT_EQ (xml->getStringAttribute ("modelLinkEnabled"), "0");
    EXPECT_EQ (xml->getChildByAttribute ("id", "gainmatch")->getDoubleAttribute ("value", -1.0), 0.0);
    EXPECT_FLOAT_EQ (value (source, "gainmatch"), 1.0f); // saving changes nothing

    VelmorBusAudioProcessor target;
    loadState (target, chunk);
    EXPECT_FLOAT_EQ (value (target, "drive"), 42.5f);
    EXPECT_FLOAT_EQ (value (target, "character"), 2.0f);
    EXPECT_FLOAT_EQ (value (target, "sweetamount"), 150.0f);
    EXPECT_FLOAT_EQ (value (target, "gainmatch"), 0.0f);
    EXPECT_TRUE (target.getHelpState().followHelp);
    EXPECT_EQ (target.getHelpState().helpLanguage, 3);
    // A duplicated mix bus joins the original's console (and shows as a duplicate).
    EXPECT_EQ (target.getCurrentConsoleId(), 0x1a2bu);
    EXPECT_FALSE (target.getConnection().isModelLinkEnabled());
}

TEST_F (StateTest, TheConsolePropertyDecidesWhichConsoleTheBusIsIn)
{
    VelmorBusAudioProcessor bus;
    const auto own = bus.getCurrentConsoleId();
    ASSERT_NE (own, 0u);

    loadState (bus, chunkFromXml ("<VELMORBUS>" + paramXml ({ { "drive", "20" } }) + "</VELMORBUS>"));
    // A chunk with no consoleGroup property keeps the bus in the console it is already in.
    EXPECT_EQ (bus.getCurrentConsoleId(), own) << "a state without the property keeps the console";

    loadState (bus, chunkFromXml ("<VELMORBUS consoleGroup=\"0\"/>"));
    EXPECT_EQ (bus.getCurrentConsoleId(), 0u) << "a state saved outside any console leaves it";
    // Leaving every console is itself saved, as "0", so a reload keeps the bus out of any console.
    EXPECT_EQ (xmlOf (saveState (bus))->getStringAttribute ("consoleGroup"), "0");

    loadState (bus, chunkFromXml ("<VELMORBUS/>"));
    // When the bus is in no console and the chunk has no consoleGroup, a new console is started,
    // unlike the first load above.
    EXPECT_NE (bus.getCurrentConsoleId(), 0u) << "without a console and without the property a new one starts";
}

TEST_F (StateTest, OlderStatesAreCompletedWithoutTouchingExistingNodes)
{
    struct Case
    {
        const char* name;
        juce::String params;
        std::vector<std::pair<const char*, float>> expected;
    };
    // Nodes missing from an older state take older values, not today's defaults. The first version
    // gives quality 2 and alive amount 100, and Bus Alive Amount copies Pre Alive Amount when
    // absent (250 gives 250).
    const Case cases[] {
        { "first version", paramXml ({ { "drive", "30" } }),
          { { "realtimeQuality", 2 }, { "bounceQuality", 2 }, { "breathe", 0 }, { "predrive", 0 }, { "aliveamount", 100 },
            { "sweetamount", 100 }, { "busaliveamount", 100 }, { "drive", 30 } } },
        { "with quality choices", paramXml ({ { "realtimeQuality", "0" }, { "bounceQuality", "1" } }),
          { { "realtimeQuality", 0 }, { "bounceQuality", 1 }, { "breathe", 0 } } },
        { "with breathe", paramXml ({ { "breathe", "2" } }), { { "breathe", 2 }, { "predrive", 0 } } },
        { "with Pre Drive", paramXml ({ { "predrive", "9" } }), { { "predrive", 9 }, { "aliveamount", 100 } } },
        { "with Pre Alive Amount", paramXml ({ { "aliveamount", "250" } }), { { "aliveamount", 250 }, { "busaliveamount", 250 } } },
        { "with Bus Alive Amount", paramXml ({ { "aliveamount", "250" }, { "busaliveamount", "40" } }),
          { { "busaliveamount", 40 }, { "sweetamount", 100 } } },
        { "with Sweet Amount", paramXml ({ { "sweetamount", "175" } }), { { "sweetamount", 175 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelmorBusAudioProcessor bus;
        // Realtime Quality is set to 1 first, so the first-version case's expected 2 shows that
        // the completion overwrites the live value rather than keeping it.
        set (bus, "realtimeQuality", 1.0f);
        loadState (bus, chunkFromXml ("<VELMORBUS>" + c.params + "</VELMORBUS>"));
        for (const auto& [id, expected] : c.expected)
            EXPECT_FLOAT_EQ (value (bus, id), expected) << id;
    }
}

TEST_F (StateTest, NonFiniteValuesAndAbsurdRootPropertiesReadSafely)
{
    VelmorBusAudioProcessor bus;
    loadState (bus, chunkFromXml ("<VELMORBUS helpLanguage=\"7\" followHelp=\"nan\">"
                                  + paramXml ({ { "drive", "nan" }, { "iron", "inf" }, { "output", "-1e39" }, { "glue", "abc" } })
                                  + "</VELMORBUS>"));
    // Text that reads as NaN, infinity or no number gives the default: drive 10 and iron 100. A
    // finite -1e39 is clamped to -12.
    EXPECT_FLOAT_EQ (value (bus, "drive"), 10.0f);
    EXPECT_FLOAT_EQ (value (bus, "iron"), 100.0f);
    EXPECT_FLOAT_EQ (value (bus, "output"), -12.0f); // a finite value is clamped by the range
    // helpLanguage 7 is held to 3 and -4 to 0, and followHelp "nan" reads false.
    EXPECT_EQ (bus.getHelpState().helpLanguage, 3);
    EXPECT_FALSE (bus.getHelpState().followHelp);
    expectEveryParameterFiniteAndInRange (bus);

    loadState (bus, chunkFromXml ("<VELMORBUS helpLanguage=\"-4\"/>"));
    EXPECT_EQ (bus.getHelpState().helpLanguage, 0);
}

TEST_F (StateTest, DamagedOrForeignChunksChangeNothing)
{
    VelmorBusAudioProcessor bus;
    set (bus, "drive", 33.0f);
    bus.setHelpLanguage (2);
    const auto reference = saveState (bus);
    const auto valid = chunkFromXml ("<VELMORBUS helpLanguage=\"1\">" + paramXml ({ { "drive", "70" } }) + "</VELMORBUS>");

    // The truncated chunk keeps half the bytes, and headerOnly keeps the first eight. Byte 7 is
    // the top byte of the stated length in JUCE's little-endian binary XML header, so 0x80 makes
    // that length negative.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock headerOnly (valid.getData(), 8);
    juce::MemoryBlock badLength (valid);
    static_cast<char*> (badLength.getData())[7] = (char) 0x80;

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "a channel-strip chunk", chunkFromXml ("<VELMORPRE helpLanguage=\"1\">" + paramXml ({ { "drive", "70" } }) + "</VELMORPRE>") },
        { "a truncated chunk", truncated },
        { "only the header", headerOnly },
        { "a negative stated length", badLength },
        { "nothing at all", juce::MemoryBlock() },
    };

    for (const auto& [name, chunk] : cases)
    {
        loadState (bus, chunk);
        // Every bad chunk must leave a saved state byte-identical to the one taken before.
        EXPECT_EQ (saveState (bus), reference) << name;
    }
}

// Seeded mutations of a real chunk: bit flips, truncations and spliced
// attributes. Every chunk either loads or is ignored, and leaves every
// parameter finite and in range.
TEST_F (StateTest, MutatedChunksLeaveEveryParameterFiniteAndInRange)
{
    VelmorBusAudioProcessor bus;
    set (bus, "iron", 140.0f);
    const auto base = saveState (bus);
    const auto baseXml = xmlOf (base)->toString();
    const char* splices[] {
        " value=\"nan\"", " value=\"-inf\"", " value=\"1e39\"", " helpLanguage=\"2147483648\"", " consoleGroup=\"zz\"",
        " id=\"breathe\"", " modelLinkEnabled=\"nan\"", " value=\"\"", " followHelp=\"-1\"",
    };

    // The fixed seed makes every failing case reproducible from its number.
    std::mt19937 random (20261215u);
    for (int n = 0; n < 1500; ++n)
    {
        juce::MemoryBlock chunk;
        // Three kinds of mutation take turns. Case 0 flips one to four random bits, case 1
        // truncates to a random length shorter than the chunk (possibly empty), and case 2 splices
        // one attribute into the XML text.
        if (n % 3 == 0)
        {
            chunk = base;
            auto* bytes = static_cast<unsigned char*> (chunk.getData());
            for (int f = 0, flips = 1 + (int) (random() % 4); f < flips; ++f)
                bytes[random() % chunk.getSize()] ^= (unsigned char) (1u << (random() % 8));
        }
        else if (n % 3 == 1)
        {
            chunk = juce::MemoryBlock (base.getData(), random() % base.getSize());
        }
        else
        {
            auto text = baseXml;
            // When no PARAM follows the random start, indexOf gives -1 and jmax turns it into 0.
            // The splice then lands after the root tag's name instead.
            const int at = juce::jmax (0, text.indexOf ((int) (random() % (unsigned) text.length()), "<PARAM"));
            // The text goes in at the first space after the chosen tag name, ahead of its existing
            // attributes. A repeated id or value may make the text unparsable.
            text = text.replaceSection (text.indexOfChar (at, ' '), 0, splices[random() % std::size (splices)]);
            // If the mutated text does not parse, the chunk stays empty and is loaded as nothing.
            if (const auto parsed = juce::parseXML (text))
                juce::AudioProcessor::copyXmlToBinary (*parsed, chunk);
        }

        loadState (bus, chunk);
        expectEveryParameterFiniteAndInRange (bus);
        // The loop stops at the first failing case and names it, rather than repeating a failure
        // up to 1500 times.
        if (HasFailure())
            FAIL() << "case " << n;
    }
}
} // namespace velmor::testing
