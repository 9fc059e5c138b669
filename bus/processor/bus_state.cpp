#include "velmor/bus/processor/bus_state.h"

#include "velmor/bus/processor/bus_parameters.h"

namespace velmor::bus
{
void migrateBusState (juce::ValueTree& state)
{
    addMissingParamNode (state, ids::realtimeQuality, 2.0f);
    addMissingParamNode (state, ids::bounceQuality, 2.0f);

    addMissingParamNode (state, ids::breathe, 0.0f);
    addMissingParamNode (state, ids::preDrive, 0.0f);
    addMissingParamNode (state, ids::aliveAmount, 100.0f);
    addMissingParamNode (state, ids::sweetAmount, 100.0f);

    // Before it had its own knob the bus's alive depth followed the amount
    // sent to the channel strips.
    const double aliveAmount = paramNodeValue (findParamNode (state, ids::aliveAmount), 100.0);
    addMissingParamNode (state, ids::busAliveAmount, static_cast<float> (aliveAmount));
}

void prepareLoadedBusTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    sanitiseParamValues (tree, parameters);
    zeroParamValue (tree, ids::gainMatch);
    migrateBusState (tree);
    keepParametersWithoutNode (tree, parameters);
}
} // namespace velmor::bus
