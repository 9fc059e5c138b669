#include "pre/processor/pre_state.h"

#include "pre/processor/pre_parameters.h"

#include <array>
#include <cmath>

namespace velmor::pre
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier paramType ("PARAM");

// The old stepped low cut's choices as frequencies; "OFF" maps to the default.
constexpr std::array<float, 13> legacyLowCutFrequencies { 50.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f,
                                                           100.0f, 120.0f, 160.0f, 220.0f, 300.0f, 400.0f };

// A chunk nests one level below its root; JUCE's XML reader recurses once per
// level, so a corrupt chunk nesting thousands deep would exhaust the stack.
constexpr int maximumNesting = 64;

// An upper bound of the element nesting of an XML text. Attribute values
// cannot hold a raw '<', so counting element starts and ends is enough for a
// bound (a '/>' inside a value only makes it lower).
bool nestsTooDeep (const char* text, size_t length) noexcept
{
    int depth = 0;

    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                ++depth;

            if (depth > maximumNesting)
                return true;
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }

    return false;
}

double numberOf (const juce::var& value, double fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    const double number = value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
    return std::isfinite (number) ? number : fallback;
}
} // namespace

void zeroParamValue (juce::ValueTree tree, const juce::String& id)
{
    if (! tree.isValid())
        return;

    if (tree.getProperty (idProperty).toString() == id)
        tree.setProperty (valueProperty, 0.0, nullptr);

    const juce::Identifier named (id);

    if (tree.hasProperty (named))
        tree.setProperty (named, 0.0, nullptr);

    for (auto child : tree)
        zeroParamValue (child, id);
}

juce::ValueTree findParamNode (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == id)
            return child;

    return {};
}

void addMissingParamNode (juce::ValueTree tree, const juce::String& id, float value)
{
    if (findParamNode (tree, id).isValid())
        return;

    juce::ValueTree node (paramType);
    node.setProperty (idProperty, id, nullptr);
    node.setProperty (valueProperty, (double) value, nullptr);
    tree.appendChild (node, nullptr);
}

void migrateLegacyLowCutState (juce::ValueTree tree)
{
    const auto node = findParamNode (tree, ids::lowCut);
    // Clamped before the conversion, which truncates toward zero.
    const double legacy = node.isValid() ? numberOf (node.getProperty (valueProperty), 0.0) : 0.0;
    const int index = (int) juce::jlimit (0.0, 12.0, legacy);

    addMissingParamNode (tree, ids::lowCutFreq, legacyLowCutFrequencies[(size_t) index]);
    addMissingParamNode (tree, ids::lowCutEnabled, 0.0f);
}

void migrateLegacyEcoState (juce::ValueTree tree)
{
    const auto node = findParamNode (tree, ids::eco);
    const double eco = node.isValid() ? numberOf (node.getProperty (valueProperty), 0.0) : 0.0;

    addMissingParamNode (tree, ids::realtimeQuality, 1.0f);
    addMissingParamNode (tree, ids::bounceQuality, eco > 0.5 ? 0.0f : 2.0f);
}

void sanitiseParamValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        const auto id = child.getProperty (idProperty).toString();

        if (parameters.getParameter (id) == nullptr || ! child.hasProperty (valueProperty))
            continue;

        const double fallback = getParameterDefault (parameters, id);
        child.setProperty (valueProperty, numberOf (child.getProperty (valueProperty), fallback), nullptr);
    }
}

void prepareLoadedTree (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    sanitiseParamValues (tree, parameters);
    zeroParamValue (tree, ids::levelMatch);
    migrateLegacyLowCutState (tree);
    migrateLegacyEcoState (tree);
}

void keepParametersWithoutNode (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();

            if (auto* raw = parameters.getRawParameterValue (id))
                addMissingParamNode (tree, id, raw->load());
        }
    }
}

std::unique_ptr<juce::XmlElement> decodeStateChunk (const void* data, int sizeInBytes, const juce::String& rootTag)
{
    // JUCE's binary XML: "VC2!", a 32-bit length, the UTF-8 text.
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize
        || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto statedLength = (std::int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (statedLength <= 0)
        return {};

    const auto length = (size_t) juce::jmin (sizeInBytes - headerSize, statedLength);
    const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, headerSize));

    if (nestsTooDeep (text, length))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return {};

    return xml;
}

double readRootNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    return numberOf (tree.getProperty (key), fallback);
}

bool readRootBool (const juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto value = tree.getProperty (key);

    if (value.isString() && value.toString().trim().equalsIgnoreCase ("true"))
        return true;

    return numberOf (value, 0.0) != 0.0;
}

int readRootClampedInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high)
{
    // Clamped as a double, so 2^31 or a 2 MB run of digits reads as `high`.
    return (int) juce::jlimit ((double) low, (double) high, readRootNumber (tree, key, (double) fallback));
}

int roundedIndex (float value, int fallback, int low, int high) noexcept
{
    if (! std::isfinite (value))
        return juce::jlimit (low, high, fallback);

    return (int) std::nearbyint (juce::jlimit ((float) low, (float) high, value));
}
} // namespace velmor::pre
