/*
 * Reads and writes the plug-in's state chunk. decodeStateChunk checks a binary XML chunk's header,
 * nesting depth and root tag before any tree is built. The other helpers read numbers, bools and
 * clamped ints from root properties, clean or add PARAM nodes, and carry the help settings as root
 * properties that takeHelpState strips while reading them. Every number read goes through numberOf
 * or a clamp, so a missing or non-finite value becomes a fallback or a default.
 */
#include "velmor/common/state_chunk.h"

#include "velmor/common/xml_nesting.h"

#include <cmath>

namespace velmor
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier paramType ("PARAM");
const juce::Identifier followHelpKey ("followHelp");
const juce::Identifier helpLanguageKey ("helpLanguage");

// Help languages are indices 0..3; a stored index outside that range is clamped into it.
constexpr int lastHelpLanguage = 3;

// A chunk nests one level below its root; JUCE's XML reader recurses once per
// level, so a corrupt chunk nesting thousands deep would exhaust the stack.
constexpr int maximumNesting = 64;

// The number a property holds as read, infinities and NaN included.
double readNumberOf (const juce::var& value, double fallback)
{
    // A missing property gives the fallback; strings are parsed and other vars converted, with no
    // finiteness check yet.
    if (value.isVoid() || value.isUndefined())
        return fallback;

    return value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
}

double numberOf (const juce::var& value, double fallback)
{
    // So callers get either a finite number or the fallback itself.
    const double number = readNumberOf (value, fallback);
    return std::isfinite (number) ? number : fallback;
}
} // namespace

// Recursive over the whole tree. A ValueTree copy refers to the same data, so the changes reach
// the caller's tree. The id is zeroed both where it is a node's id and where it is a property's
// name.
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

// Searches direct children only, unlike zeroParamValue. The first match wins, and an invalid tree
// means none matched.
juce::ValueTree findParamNode (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == id)
            return child;

    return {};
}

// An existing node is left alone whatever its value; a new one is appended at the end.
void addMissingParamNode (juce::ValueTree tree, const juce::String& id, float value)
{
    if (findParamNode (tree, id).isValid())
        return;

    juce::ValueTree node (paramType);
    node.setProperty (idProperty, id, nullptr);
    node.setProperty (valueProperty, (double) value, nullptr);
    tree.appendChild (node, nullptr);
}

// An invalid node, such as findParamNode's not-found result, reads as the fallback.
double paramNodeValue (const juce::ValueTree& node, double fallback)
{
    return node.isValid() ? numberOf (node.getProperty (valueProperty), fallback) : fallback;
}

void sanitiseParamValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        const auto id = child.getProperty (idProperty).toString();

        // Only nodes that name a known parameter and already hold a value are touched. A
        // non-finite value becomes the plain default, and a string becomes its parsed number.
        if (parameters.getParameter (id) == nullptr || ! child.hasProperty (valueProperty))
            continue;

        const double fallback = getParameterDefault (parameters, id);
        child.setProperty (valueProperty, numberOf (child.getProperty (valueProperty), fallback), nullptr);
    }
}

void keepParametersWithoutNode (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    // Each ranged parameter the tree lacks gets a node with its current raw value. Parameters that
    // have no raw value here are skipped.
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

    // Rejects a null chunk, one no longer than the header, and one whose first four bytes are not
    // the magic.
    if (data == nullptr || sizeInBytes <= headerSize
        || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto statedLength = (std::int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A length field with its top bit set reads as negative and is refused along with zero.
    if (statedLength <= 0)
        return {};

    // The scan never goes past the bytes actually present. For example, a 100-byte chunk stating
    // 1000 gets 92 bytes scanned.
    const auto length = (size_t) juce::jmin (sizeInBytes - headerSize, statedLength);
    const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, headerSize));

    if (! xmlNestsWithin (std::string_view (text, length), maximumNesting))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    // A chunk with another root tag is refused just like damaged data.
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

    // "true" in any case, with spaces around it, is true. Otherwise only a finite non-zero number
    // is true, so a missing or NaN value gives false.
    if (value.isString() && value.toString().trim().equalsIgnoreCase ("true"))
        return true;

    return numberOf (value, 0.0) != 0.0;
}

int readRootClampedInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high)
{
    // Clamped as a double, so 2^31 or a 2 MB run of digits reads as `high`,
    // also where the string reader turns a number beyond the double range
    // into infinity (JUCE's own reader on Windows does, glibc's does not).
    // Only what is not a number at all reads as the fallback.
    const double number = readNumberOf (tree.getProperty (key), (double) fallback);

    if (std::isnan (number))
        return fallback;

    // The cast truncates, so with range 0..3 a value of 7.9 gives 3 and 2.7 gives 2.
    return (int) juce::jlimit ((double) low, (double) high, number);
}

int roundedIndex (float value, int fallback, int low, int high) noexcept
{
    // The fallback is clamped too. Finite values are clamped and then rounded to nearest in the
    // current mode, so by default 2.5 gives 2.
    if (! std::isfinite (value))
        return juce::jlimit (low, high, fallback);

    return (int) std::nearbyint (juce::jlimit ((float) low, (float) high, value));
}

void writeHelpState (juce::ValueTree& tree, HelpState state)
{
    // Stored on the root, where takeHelpState reads them back and removes them.
    tree.setProperty (followHelpKey, state.followHelp, nullptr);
    tree.setProperty (helpLanguageKey, state.helpLanguage, nullptr);
}

HelpState takeHelpState (juce::ValueTree& tree)
{
    HelpState state;
    state.followHelp = readRootBool (tree, followHelpKey);
    state.helpLanguage = readRootClampedInt (tree, helpLanguageKey, 0, 0, lastHelpLanguage);
    // Removed once read, so the rest of the load sees the tree without them.
    tree.removeProperty (followHelpKey, nullptr);
    tree.removeProperty (helpLanguageKey, nullptr);
    return state;
}

void setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);

    if (parameter == nullptr)
        return;

    // A non-finite value never reaches a parameter: it would survive the
    // range's clamping as NaN.
    if (! std::isfinite (value))
        value = getParameterDefault (tree, id);

    // The value goes in as 0..1 through the parameter's range, inside a gesture of its own.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

float getParameterDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter (id);
    // The default is kept normalised and is converted back to plain here; an unknown id gives 0.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
}
} // namespace velmor
