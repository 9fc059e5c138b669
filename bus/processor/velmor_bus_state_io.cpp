#include "bus/processor/velmor_bus_processor.h"

#include "bus/processor/bus_parameters.h"
#include "bus/processor/bus_state.h"

#include "console/console_id.h"

using namespace velmor::bus;

namespace
{
const juce::Identifier consoleGroupKey ("consoleGroup");
const juce::Identifier modelLinkEnabledKey ("modelLinkEnabled");

// MODEL LINK is on unless a chunk says otherwise.
bool readModelLink (const juce::ValueTree& tree)
{
    return ! tree.hasProperty (modelLinkEnabledKey) || velmor::readRootBool (tree, modelLinkEnabledKey);
}
} // namespace

void VelmorBusAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto lock = hostCalls.hostCall();

    auto state = parameters.copyState();

    velmor::writeHelpState (state, { followHelp.load(), helpLanguage.load() });
    // Lower-case hexadecimal without leading zeros; "0" outside any console.
    state.setProperty (consoleGroupKey, juce::String::toHexString ((juce::int64) connection.getConsoleId()), nullptr);
    state.setProperty (modelLinkEnabledKey, connection.isModelLinkEnabled(), nullptr);

    // Gain Match is never restored on.
    velmor::zeroParamValue (state, ids::gainMatch);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void VelmorBusAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto lock = hostCalls.hostCall();

    // Anything not decodable, or another plug-in's chunk, changes nothing.
    const auto xml = velmor::decodeStateChunk (data, sizeInBytes, stateType);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const auto help = velmor::takeHelpState (tree);
    followHelp.store (help.followHelp);
    helpLanguage.store (help.helpLanguage);

    // A state saved outside any console ("0") leaves the current one; a
    // state without the property keeps it (or starts one when there is none).
    std::uint64_t consoleId = connection.getConsoleId();
    if (tree.hasProperty (consoleGroupKey))
        consoleId = (std::uint64_t) tree.getProperty (consoleGroupKey).toString().getHexValue64();
    else if (consoleId == 0)
        consoleId = velmor::console::makeConsoleId();
    tree.removeProperty (consoleGroupKey, nullptr);
    connection.joinConsole (consoleId);

    connection.restoreConsoleModelLink (readModelLink (tree));
    tree.removeProperty (modelLinkEnabledKey, nullptr);

    connection.setCompareState (false);

    prepareLoadedBusTree (tree, parameters);
    parameters.replaceState (tree);

    // The strips follow the loaded knobs at once, in the console joined.
    publishTone();

    // A measurement of the previous state is abandoned, never applied.
    auto& gainMatch = chain.getGainMatch();
    gainMatch.requestReset();
    gainMatch.success.exchange (false);
    gainMatch.done.exchange (false);
}

void VelmorBusAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto lock = hostCalls.hostCall();

    // JUCE 7 hands over the track name as a plain string, left empty when
    // the host sent none (a colour-only update, for instance): an empty name
    // therefore changes nothing, so such an update never wipes the name this
    // instance shows to its console.
    if (properties.name.isEmpty())
        return;

    connection.setDisplayName (properties.name);
}
