/*
 * Saves and restores console membership and the model-hold flag as root properties of the state
 * tree. On load they are removed right after reading, so later parameter restoring never sees
 * them. prepareLoadedState adapts the tree to the parameters, and stateLoaded publishes the
 * restored model index to the connection.
 */
#include "velmor/pre/processor/velmor_pre_processor.h"

#include "velmor/pre/processor/pre_parameters.h"
#include "velmor/pre/processor/pre_state.h"

using namespace velmor::pre;

namespace
{
const juce::Identifier consoleGroupKey ("consoleGroup");
const juce::Identifier modelHoldKey ("modelHold");
} // namespace

void VelmorPreAudioProcessor::writeConsoleState (juce::ValueTree& state)
{
    // Console 0 writes no property; on load, a missing property reads back as console 0.
    if (const auto consoleId = connection.getConsoleId(); consoleId != 0)
        state.setProperty (consoleGroupKey, juce::String::toHexString ((juce::int64) consoleId), nullptr);

    state.setProperty (modelHoldKey, connection.isModelProtected(), nullptr);
}

void VelmorPreAudioProcessor::restoreConsoleState (juce::ValueTree& tree)
{
    // A state saved outside any console leaves the current one.
    const auto consoleId = (std::uint64_t) tree.getProperty (consoleGroupKey).toString().getHexValue64();
    tree.removeProperty (consoleGroupKey, nullptr);
    selectConsole (consoleId);

    const bool hold = readRootBool (tree, modelHoldKey);
    tree.removeProperty (modelHoldKey, nullptr);
    connection.setModelProtected (hold);
}

void VelmorPreAudioProcessor::prepareLoadedState (juce::ValueTree& tree)
{
    prepareLoadedTree (tree, parameters);
    keepParametersWithoutNode (tree, parameters);
}

void VelmorPreAudioProcessor::stateLoaded()
{
    connection.setModelIndex (getModelIndex());
}
