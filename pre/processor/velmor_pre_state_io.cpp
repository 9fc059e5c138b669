#include "pre/processor/velmor_pre_processor.h"

#include "pre/processor/pre_parameters.h"
#include "pre/processor/pre_state.h"

using namespace velmor::pre;

namespace
{
const juce::Identifier consoleGroupKey ("consoleGroup");
const juce::Identifier modelHoldKey ("modelHold");
} // namespace

void VelmorPreAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto lock = hostCalls.hostCall();

    auto state = parameters.copyState();

    velmor::writeHelpState (state, { followHelp.load(), helpLanguage.load() });

    if (const auto consoleId = connection.getConsoleId(); consoleId != 0)
        state.setProperty (consoleGroupKey, juce::String::toHexString ((juce::int64) consoleId), nullptr);

    state.setProperty (modelHoldKey, connection.isModelProtected(), nullptr);

    // Gain Match is never restored on.
    zeroParamValue (state, ids::levelMatch);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void VelmorPreAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto lock = hostCalls.hostCall();

    // Anything not decodable, or another plug-in's chunk, changes nothing.
    const auto xml = decodeStateChunk (data, sizeInBytes, stateType);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const auto help = velmor::takeHelpState (tree);
    followHelp.store (help.followHelp);
    helpLanguage.store (help.helpLanguage);

    // A state saved outside any console leaves the current one.
    const auto consoleId = (std::uint64_t) tree.getProperty (consoleGroupKey).toString().getHexValue64();
    tree.removeProperty (consoleGroupKey, nullptr);
    selectConsole (consoleId);

    const bool hold = readRootBool (tree, modelHoldKey);
    tree.removeProperty (modelHoldKey, nullptr);
    connection.setModelProtected (hold);

    prepareLoadedTree (tree, parameters);
    keepParametersWithoutNode (tree, parameters);
    parameters.replaceState (tree);

    connection.setModelIndex (getModelIndex());

    gainMatchResetRequested.store (true);
    gainMatchSuccess.exchange (false);
    gainMatchDone.exchange (false);
}

void VelmorPreAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto lock = hostCalls.hostCall();

    // JUCE 7 hands over the track name as a plain string, with no sign of
    // whether the host sent one: its VST3 wrapper leaves it empty when the
    // host's channel context carries no name (a colour-only update, for
    // instance). An empty name therefore counts as "no name" and changes
    // nothing, so such an update never wipes the name this instance shows
    // to the console. Hosts do not let a track's name become empty.
    if (properties.name.isEmpty())
        return;

    connection.setDisplayName (properties.name);
}
