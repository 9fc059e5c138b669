/*
 * Repairs a loaded parameter tree. The migrations only append nodes that are missing, so a state
 * that already has the newer parameters keeps its values.
 */
#include "velmor/pre/processor/pre_state.h"

#include "velmor/pre/processor/pre_parameters.h"

#include <array>

namespace velmor::pre
{
namespace
{
// The old stepped low cut's choices as frequencies; "OFF" maps to the default.
constexpr std::array<float, 13> legacyLowCutFrequencies { 50.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f,
                                                           100.0f, 120.0f, 160.0f, 220.0f, 300.0f, 400.0f };
} // namespace

void migrateLegacyLowCutState (juce::ValueTree tree)
{
    // Clamped before the conversion, which truncates toward zero.
    const double legacy = paramNodeValue (findParamNode (tree, ids::lowCut), 0.0);
    // An old choice of 3.7 becomes index 3, which is 50 Hz; -2 clamps to 0 and also maps to 50 Hz;
    // 12 gives 400 Hz.
    const int index = (int) juce::jlimit (0.0, 12.0, legacy);

    addMissingParamNode (tree, ids::lowCutFreq, legacyLowCutFrequencies[(size_t) index]);
    addMissingParamNode (tree, ids::lowCutEnabled, 0.0f);
}

void migrateLegacyEcoState (juce::ValueTree tree)
{
    const double eco = paramNodeValue (findParamNode (tree, ids::eco), 0.0);

    addMissingParamNode (tree, ids::realtimeQuality, 1.0f);
    // An "eco" value above 0.5 gives bounce index 0, ECO; any other value gives index 2, HIGH.
    addMissingParamNode (tree, ids::bounceQuality, eco > 0.5 ? 0.0f : 2.0f);
}

void prepareLoadedTree (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    // Sanitising first means the migrations read only finite values.
    sanitiseParamValues (tree, parameters);
    zeroParamValue (tree, ids::gainMatch);
    migrateLegacyLowCutState (tree);
    migrateLegacyEcoState (tree);
}
} // namespace velmor::pre
