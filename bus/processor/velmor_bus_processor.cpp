/*
 * Implements the mix bus processor. The constructor builds the stereo-only base with the parameter
 * layout, finds the raw value handles for the per-block snapshot, listens to Pre Drive and alive
 * amount, joins a fresh console and starts the timer. prepareToPlay readies the chain and block
 * frame and reports the latency. Each audio block may first realign the chain to the host
 * timeline, then runs the frame with a fresh snapshot. Changes to the two tone parameters, console
 * selection and factory presets all end in publishTone, which hands those values to the
 * connection.
 */
#include "velmor/bus/processor/velmor_bus_processor.h"

#include "velmor/bus/processor/bus_factory_presets.h"
#include "velmor/bus/processor/bus_parameters.h"

#include "velmor/console/console_id.h"

#include <cmath>

using namespace velmor::bus;

juce::AudioProcessorValueTreeState::ParameterLayout VelmorBusAudioProcessor::createParameterLayout()
{
    return velmor::bus::createParameterLayout();
}

// The value handles are found once here, so readParameterSnapshot does no lookup by id during
// audio blocks.
VelmorBusAudioProcessor::VelmorBusAudioProcessor()
    : velmor::ProcessorBase (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             { stateType, ids::gainMatch, ids::output }, createParameterLayout(), true),
      snapshotValues {
          { parameters, ids::drive },
          { parameters, ids::load },
          { parameters, ids::iron },
          { parameters, ids::glue },
          { parameters, ids::output },
          { parameters, ids::character },
          { parameters, ids::alive },
          { parameters, ids::gainMatch },
          { parameters, ids::mixLink },
          { parameters, ids::sweet },
          { parameters, ids::breathe },
          { parameters, ids::busAliveAmount },
          { parameters, ids::sweetAmount },
          { parameters, ids::realtimeQuality },
          { parameters, ids::bounceQuality } }
{
    // Only these two parameters feed the console's tone; the others reach the chain through the
    // snapshot.
    parameters.addParameterListener (ids::preDrive, this);
    parameters.addParameterListener (ids::aliveAmount, this);

    // Every new mix bus starts a console of its own, and its channel strips
    // follow its knobs from the start.
    selectConsole (velmor::console::makeConsoleId());

    // Started after the console is joined and the tone published, so the first tick already has
    // both.
    startProcessorTimer();
}

VelmorBusAudioProcessor::~VelmorBusAudioProcessor()
{
    // The timer never runs again once this returns.
    stopTimerForGood();

    // Listeners are removed after the timer has stopped and before the console entries are
    // released.
    parameters.removeParameterListener (ids::preDrive, this);
    parameters.removeParameterListener (ids::aliveAmount, this);

    connection.audioSide().releaseEntries();
}

//==============================================================================
void VelmorBusAudioProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    // Entries from an earlier run are released before the chain is prepared again.
    connection.audioSide().releaseEntries();

    // Asks for at least one channel even if the host gives no input, and hands over a first
    // snapshot of the current parameter values.
    chain.prepare (sampleRate, maximumBlock, std::max (1, getTotalNumInputChannels()), readParameterSnapshot());

    // The first block already sounds as the console's compare state asks.
    const bool original = connection.getCompareStatus().original;
    frame.prepare (chain, ! original);
    resetTimeline();

    // Hosts see the chain's latency as it stands after this prepare.
    if (chain.getLatencySamples() != getLatencySamples())
        setLatencySamples (chain.getLatencySamples());
}

void VelmorBusAudioProcessor::releaseResources()
{
    // Nothing else is released: a later prepareToPlay finds everything ready.
    connection.audioSide().releaseEntries();
}

void VelmorBusAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool bypassed)
{
    // When followTimeline returns a start position, the chain realigns to it before the block
    // runs; MIDI is ignored.
    if (const auto start = followTimeline (buffer.getNumSamples()))
        chain.alignToTimeline (*start);

    // The snapshot is read fresh for each block, so parameter changes take effect at the next
    // block boundary.
    frame.process (buffer, bypassed, chain, readParameterSnapshot(), &connection.audioSide());
}

BusParameterSnapshot VelmorBusAudioProcessor::readParameterSnapshot() const
{
    BusParameterSnapshot s;
    // Each fallback is the snapshot member's own default, used when no value can be read.
    s.drive = snapshotValues.drive.get (s.drive);
    s.load = snapshotValues.load.get (s.load);
    s.iron = snapshotValues.iron.get (s.iron);
    s.glue = snapshotValues.glue.get (s.glue);
    s.outputDb = snapshotValues.output.get (s.outputDb);
    s.character = snapshotValues.character.get (s.character);
    // Switches are stored as 0 or 1 floats; anything above 0.5 counts as on.
    s.alive = snapshotValues.alive.get (0.0f) > 0.5f;
    s.gainMatch = snapshotValues.gainMatch.get (0.0f) > 0.5f;
    s.mixLink = snapshotValues.mixLink.get (0.0f) > 0.5f;
    s.sweet = snapshotValues.sweet.get (0.0f) > 0.5f;
    s.breathe = snapshotValues.breathe.get (s.breathe);
    s.busAliveAmount = snapshotValues.busAliveAmount.get (s.busAliveAmount);
    s.sweetAmount = snapshotValues.sweetAmount.get (s.sweetAmount);
    s.realtimeQuality = snapshotValues.realtimeQuality.get (0.0f);
    s.bounceQuality = snapshotValues.bounceQuality.get (0.0f);
    // Tells the chain whether this is an offline bounce, which is what separates the two quality
    // choices.
    s.nonRealtime = isNonRealtime();
    return s;
}

bool VelmorBusAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
int VelmorBusAudioProcessor::getRealtimeQuality() const
{
    // The raw choice value goes through the snapshot's own mapping, so the editor sees the same
    // index the chain uses.
    return BusParameterSnapshot::qualityIndex (rawValue (ids::realtimeQuality, 0.0f));
}

int VelmorBusAudioProcessor::getBounceQuality() const
{
    return BusParameterSnapshot::qualityIndex (rawValue (ids::bounceQuality, 0.0f));
}

void VelmorBusAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Only these two ids are registered, but the id is still checked before publishing.
    if (parameterID == ids::preDrive || parameterID == ids::aliveAmount)
        publishTone();
}

// The alive amount is a percent and the tone takes a factor, so 150 % is sent as 1.5; with no
// readable values, the fallbacks send 0 dB and 1.0.
void VelmorBusAudioProcessor::publishTone()
{
    // The tone link holds the values to the tone rules (0..24 dB, 0..4, a
    // non-finite value neutral).
    connection.setTone (rawValue (ids::preDrive, 0.0f), rawValue (ids::aliveAmount, 100.0f) * 0.01f);
}

bool VelmorBusAudioProcessor::selectConsole (std::uint64_t consoleId)
{
    const bool joined = connection.joinConsole (consoleId);
    // The tone is published whether or not the join succeeded.
    publishTone();
    return joined;
}

void VelmorBusAudioProcessor::applyFactoryPreset (int row)
{
    applyBusFactoryPreset (parameters, row);
    // The tone is published once more after every value is written, so the console gets the final
    // Pre Drive and alive amount as a pair.
    publishTone();
}

void VelmorBusAudioProcessor::resetMeters()
{
    chain.getOutputStage().requestMeterReset();
}
