#include "velmor/common/processor_base.h"

namespace velmor
{
namespace
{
constexpr int timerIntervalMs = 33;

// Maintenance runs on every 30th tick, about once a second.
constexpr int maintenanceTicks = 30;
} // namespace

ProcessorBase::ProcessorBase (const BusesProperties& buses, StateIdentity stateIdentity,
                              juce::AudioProcessorValueTreeState::ParameterLayout layout, bool isMixBus)
    : juce::AudioProcessor (buses),
      identity (stateIdentity),
      connection (isMixBus, {}),
      parameters (*this, nullptr, identity.rootType, std::move (layout))
{
}

void ProcessorBase::startProcessorTimer()
{
    startTimer (timerIntervalMs);
}

ProcessorBase::~ProcessorBase()
{
    // The plug-in has stopped the timer for good already; this only makes
    // sure for one that did not.
    stopTimerForGood();
}

void ProcessorBase::stopTimerForGood()
{
    hostCalls.stopForGood ([this] { stopTimer(); });
}

void ProcessorBase::timerCallback()
{
    hostCalls.runTimerBody ([this] { runTimerSteps(); });
}

void ProcessorBase::maintainConsoleOnItsTick()
{
    if (++timerTicks >= maintenanceTicks)
    {
        timerTicks = 0;
        connection.maintain();
    }
}

void ProcessorBase::applyFinishedGainMatch()
{
    auto& gainMatch = getGainMatch();

    if (! gainMatch.done.exchange (false))
        return;

    if (gainMatch.success.exchange (false))
        setParameterPlainValue (parameters, identity.outputId, gainMatch.resultDb.load());

    setParameterPlainValue (parameters, identity.gainMatchId, 0.0f);
}

//==============================================================================
void ProcessorBase::getStateInformation (juce::MemoryBlock& destination)
{
    const auto lock = hostCalls.hostCall();

    auto state = parameters.copyState();

    writeHelpState (state, getHelpState());
    writeConsoleState (state);

    // Gain Match is never restored on.
    zeroParamValue (state, identity.gainMatchId);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void ProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    const auto lock = hostCalls.hostCall();

    // Anything not decodable, or another plug-in's chunk, changes nothing.
    const auto xml = decodeStateChunk (data, sizeInBytes, identity.rootType);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const auto help = takeHelpState (tree);
    followHelp.store (help.followHelp);
    helpLanguage.store (help.helpLanguage);

    restoreConsoleState (tree);
    prepareLoadedState (tree);
    parameters.replaceState (tree);
    stateLoaded();

    // A measurement of the previous state is abandoned, never applied.
    auto& gainMatch = getGainMatch();
    gainMatch.requestReset();
    gainMatch.success.exchange (false);
    gainMatch.done.exchange (false);
}

void ProcessorBase::updateTrackProperties (const TrackProperties& properties)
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

//==============================================================================
float ProcessorBase::rawValue (const char* id, float fallback) const
{
    return RawValue (parameters, id).get (fallback);
}

float ProcessorBase::getParameterValue (const juce::String& id, float fallback) const
{
    return rawValue (id.toRawUTF8(), fallback);
}

void ProcessorBase::setParameterValue (const juce::String& id, float plainValue)
{
    setParameterPlainValue (parameters, id, plainValue);
}

juce::RangedAudioParameter* ProcessorBase::findParameter (const juce::String& id) const
{
    return parameters.getParameter (id);
}

void ProcessorBase::reportNonParameterStateChange()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
} // namespace velmor
