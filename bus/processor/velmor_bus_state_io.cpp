#include "velmor/bus/processor/velmor_bus_processor.h"

#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/bus/processor/bus_state.h"

#include "velmor/console/console_id.h"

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

void VelmorBusAudioProcessor::writeConsoleState (juce::ValueTree& state)
{
    // Lower-case hexadecimal without leading zeros; "0" outside any console.
    state.setProperty (consoleGroupKey, juce::String::toHexString ((juce::int64) connection.getConsoleId()), nullptr);
    state.setProperty (modelLinkEnabledKey, connection.isModelLinkEnabled(), nullptr);
}

void VelmorBusAudioProcessor::restoreConsoleState (juce::ValueTree& tree)
{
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
}

void VelmorBusAudioProcessor::prepareLoadedState (juce::ValueTree& tree)
{
    prepareLoadedBusTree (tree, parameters);
}

void VelmorBusAudioProcessor::stateLoaded()
{
    // The strips follow the loaded knobs at once, in the console joined.
    publishTone();
}
