/*
 * Implements the processor's lifecycle and host-facing calls. Construction registers the instance
 * with the shared mix-link registry and starts the timer; destruction releases console entries,
 * stops the timer, then unregisters with the same slot and generation. prepareToPlay clamps the
 * rate and block size, prepares the chain with a fresh parameter snapshot and reports its latency,
 * while each processAudio call reads a new snapshot and hands it, with the console's audio side,
 * to the block frame. Quality, model and console accessors read raw parameter values on demand and
 * bound them into fixed ranges.
 */
#include "velmor/pre/processor/velmor_pre_processor.h"

#include "mix_link_registry.h"
#include "velmor/pre/processor/pre_factory_presets.h"
#include "velmor/pre/processor/pre_parameters.h"
#include "velmor/pre/processor/pre_state.h"

#include <cmath>

using namespace velmor::pre;

namespace
{
// Bounds for the prepared sample rate: a host rate outside them is clamped, and a non-finite one
// becomes 48000 before clamping.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 768000.0;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelmorPreAudioProcessor::createParameterLayout()
{
    return velmor::pre::createParameterLayout();
}

// snapshotValues binds one reader per parameter the block snapshot needs; readParameterSnapshot is
// the only place in this file that reads them.
VelmorPreAudioProcessor::VelmorPreAudioProcessor()
    : velmor::ProcessorBase (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             { stateType, ids::gainMatch, ids::output }, createParameterLayout(), false),
      snapshotValues {
          { parameters, ids::input },
          { parameters, ids::model },
          { parameters, ids::eco },
          { parameters, ids::headroom },
          { parameters, ids::texture },
          { parameters, ids::mix },
          { parameters, ids::output },
          { parameters, ids::alive },
          { parameters, ids::gainMatch },
          { parameters, ids::lowCut },
          { parameters, ids::lowCutSlope },
          { parameters, ids::lowCutFreq },
          { parameters, ids::lowCutEnabled },
          { parameters, ids::realtimeQuality },
          { parameters, ids::bounceQuality } }
{
    // The slot and generation are kept as a pair because every later registry call from this
    // instance (updateSlot, setSlotGroup, unregisterInstance) identifies it by both.
    const auto registration = MixLinkRegistry::instance().registerInstance (*this);
    mixLinkSlot = registration.slot;
    mixLinkGeneration = registration.generation;

    startProcessorTimer();
}

VelmorPreAudioProcessor::~VelmorPreAudioProcessor()
{
    // The audio thread has stopped: its console entries go inactive first.
    connection.audioSide().releaseEntries();

    // The timer never runs again once this returns.
    stopTimerForGood();

    // Unregistering comes after the timer is stopped, so no timer step can reach this slot once it
    // has been given up.
    MixLinkRegistry::instance().unregisterInstance (*this, mixLinkSlot, mixLinkGeneration);
}

//==============================================================================
void VelmorPreAudioProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    // The audio thread is stopped: its console entries stop contributing
    // while everything is rebuilt.
    connection.audioSide().releaseEntries();

    // Example: a host reporting NaN gets 48000, 1,000,000 gets 768000, and 4000 gets 8000.
    preparedSampleRate = juce::jlimit (lowestSampleRate, highestSampleRate,
                                       std::isfinite (sampleRate) ? sampleRate : 48000.0);
    // A zero or negative maximum block is raised to 1, so the chain is never prepared for an empty
    // block.
    preparedBlockSize = juce::jmax (1, maximumBlock);

    chain.prepare (preparedSampleRate, preparedBlockSize, getTotalNumInputChannels(), readParameterSnapshot());

    // The first block already sounds as the console's compare state asks.
    const bool original = connection.getCompareStatus().original;
    frame.prepare (chain, ! original);

    // Read only after chain.prepare, so the reported latency matches the chain as it was just
    // prepared.
    setLatencySamples (chain.getLatencySamples());
}

void VelmorPreAudioProcessor::releaseResources()
{
    // Nothing else is released: a later prepareToPlay finds everything ready.
    connection.audioSide().releaseEntries();
}

void VelmorPreAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool bypassed)
{
    // A fresh snapshot is taken for every block, so parameter changes reach the chain at block
    // boundaries; the MIDI buffer is ignored.
    frame.process (buffer, bypassed, chain, readParameterSnapshot(), &connection.audioSide(), this);
}

bool VelmorPreAudioProcessor::linkInConsole (std::uint64_t consoleId) noexcept
{
    auto& registry = MixLinkRegistry::instance();
    // The mixLink switch counts as on above 0.5, but the return value is the whole group's link
    // flag for consoleId, not this instance's switch.
    registry.updateSlot (mixLinkSlot, mixLinkGeneration, rawValue (ids::mixLink, 0.0f) > 0.5f, consoleId);
    return registry.isGroupLinked (consoleId);
}

velmor::pre::PreParameterSnapshot VelmorPreAudioProcessor::readParameterSnapshot() const
{
    // Each get call is given the field's default as its fallback; switch fields use 0 instead and
    // read as on above 0.5.
    velmor::pre::PreParameterSnapshot s;
    s.inputDb = snapshotValues.input.get (s.inputDb);
    s.model = snapshotValues.model.get (s.model);
    s.eco = snapshotValues.eco.get (0.0f) > 0.5f;
    s.headroomDb = snapshotValues.headroom.get (s.headroomDb);
    s.texturePercent = snapshotValues.texture.get (s.texturePercent);
    s.mixPercent = snapshotValues.mix.get (s.mixPercent);
    s.outputDb = snapshotValues.output.get (s.outputDb);
    s.alive = snapshotValues.alive.get (0.0f) > 0.5f;
    s.gainMatch = snapshotValues.gainMatch.get (0.0f) > 0.5f;
    s.lowCut = snapshotValues.lowCut.get (s.lowCut);
    s.lowCutSlope = snapshotValues.lowCutSlope.get (s.lowCutSlope);
    s.lowCutFrequency = snapshotValues.lowCutFreq.get (s.lowCutFrequency);
    s.lowCutEnabled = snapshotValues.lowCutEnabled.get (0.0f) > 0.5f;
    s.realtimeQuality = snapshotValues.realtimeQuality.get (0.0f);
    s.bounceQuality = snapshotValues.bounceQuality.get (0.0f);
    // Queried anew for each snapshot, so a change to offline rendering shows up from the next
    // block.
    s.nonRealtime = isNonRealtime();
    return s;
}

bool VelmorPreAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    const auto& output = layouts.getMainOutputChannelSet();

    // Only mono to mono and stereo to stereo pass; a mono input feeding a stereo output is
    // refused.
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
int VelmorPreAudioProcessor::getRealtimeQuality() const
{
    // The eco switch overrides the chosen quality, giving 0 whatever realtimeQuality holds.
    if (rawValue (ids::eco, 0.0f) > 0.5f)
        return 0;

    // Adding 1 and clamping keeps the result at 1 or 2 whatever roundedIndex returns, so 0 is
    // reachable only through the eco switch.
    return juce::jlimit (1, 2, roundedIndex (rawValue (ids::realtimeQuality, 0.0f), 0, -1, 2) + 1);
}

int VelmorPreAudioProcessor::getBounceQuality() const
{
    // Unlike the realtime quality, the eco switch is not consulted here.
    return roundedIndex (rawValue (ids::bounceQuality, 0.0f), 0, 0, 2);
}

VelmorPreAudioProcessor::MeterReadings VelmorPreAudioProcessor::getMeterReadings() const noexcept
{
    const auto& gainMatch = chain.getGainMatch();
    MeterReadings r;
    // Each field is a separate atomic load, so one reading can mix values published by different
    // blocks.
    r.inputPeak = gainMatch.inputPeak.load();
    r.outputPeak = gainMatch.outputPeak.load();
    r.gainMatchCount = gainMatch.count.load();
    r.gainMatchSucceeded = gainMatch.succeeded.load();
    r.gainMatchLimited = gainMatch.lastWasLimited();
    return r;
}

int VelmorPreAudioProcessor::getModelIndex() const
{
    return roundedIndex (rawValue (ids::model, 0.0f), 0, 0, modelCount - 1);
}

void VelmorPreAudioProcessor::writeParameter (const char* id, float plainValue)
{
    setParameterPlainValue (parameters, id, plainValue);
}

void VelmorPreAudioProcessor::setModelIndex (int index)
{
    // The connection then stores the value read back from the tree, not the argument, so it holds
    // what the parameter actually took.
    writeParameter (ids::model, (float) juce::jlimit (0, modelCount - 1, index));
    connection.storeModelIndex (getModelIndex());
    connection.broadcastModelChange();
}

bool VelmorPreAudioProcessor::selectConsole (std::uint64_t consoleId)
{
    const bool joined = connection.joinConsole (consoleId);
    // The registry gets connection.getConsoleId() rather than consoleId, so after a failed join
    // the instance is filed under whatever console the connection still reports.
    MixLinkRegistry::instance().setSlotGroup (mixLinkSlot, mixLinkGeneration, connection.getConsoleId());
    return joined;
}

void VelmorPreAudioProcessor::setMixLinkForConsole (bool on)
{
    const auto consoleId = connection.getConsoleId();

    // In console 0 nothing changes, so a group link flag is never set for console 0.
    if (consoleId != 0)
        MixLinkRegistry::instance().setGroupLinked (on, consoleId);
}

bool VelmorPreAudioProcessor::isMixLinkActive() const
{
    return MixLinkRegistry::instance().isGroupLinked (connection.getConsoleId());
}

void VelmorPreAudioProcessor::applyFactoryPreset (int row)
{
    applyPreFactoryPreset (parameters, row);
}
