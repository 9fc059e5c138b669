#include "bus/processor/velmor_bus_processor.h"

#include "bus/processor/bus_factory_presets.h"
#include "bus/processor/bus_parameters.h"

#include "console/console_id.h"

#include <cmath>

using namespace velmor::bus;

juce::AudioProcessorValueTreeState::ParameterLayout VelmorBusAudioProcessor::createParameterLayout()
{
    return velmor::bus::createParameterLayout();
}

VelmorBusAudioProcessor::VelmorBusAudioProcessor()
    : velmor::ProcessorBase (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             { stateType, ids::gainMatch, ids::output }, createParameterLayout(), true)
{
    parameters.addParameterListener (ids::preDrive, this);
    parameters.addParameterListener (ids::aliveAmount, this);

    // Every new mix bus starts a console of its own, and its channel strips
    // follow its knobs from the start.
    selectConsole (velmor::console::makeConsoleId());

    startProcessorTimer();
}

VelmorBusAudioProcessor::~VelmorBusAudioProcessor()
{
    // The timer never runs again once this returns.
    stopTimerForGood();

    parameters.removeParameterListener (ids::preDrive, this);
    parameters.removeParameterListener (ids::aliveAmount, this);

    connection.audioSide().releaseEntries();
}

//==============================================================================
void VelmorBusAudioProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    connection.audioSide().releaseEntries();

    chain.prepare (sampleRate, maximumBlock, std::max (1, getTotalNumInputChannels()), readParameterSnapshot());

    // The first block already sounds as the console's compare state asks.
    const bool original = connection.getCompareStatus().original;
    frame.prepare (chain, ! original);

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
    frame.process (buffer, bypassed, chain, readParameterSnapshot(), &connection.audioSide());
}

BusParameterSnapshot VelmorBusAudioProcessor::readParameterSnapshot() const
{
    BusParameterSnapshot s;
    s.drive = rawValue (ids::drive, s.drive);
    s.load = rawValue (ids::load, s.load);
    s.iron = rawValue (ids::iron, s.iron);
    s.glue = rawValue (ids::glue, s.glue);
    s.outputDb = rawValue (ids::output, s.outputDb);
    s.character = rawValue (ids::character, s.character);
    s.alive = rawValue (ids::alive, 0.0f) > 0.5f;
    s.gainMatch = rawValue (ids::gainMatch, 0.0f) > 0.5f;
    s.mixLink = rawValue (ids::mixLink, 0.0f) > 0.5f;
    s.sweet = rawValue (ids::sweet, 0.0f) > 0.5f;
    s.breathe = rawValue (ids::breathe, s.breathe);
    s.busAliveAmount = rawValue (ids::busAliveAmount, s.busAliveAmount);
    s.sweetAmount = rawValue (ids::sweetAmount, s.sweetAmount);
    s.realtimeQuality = rawValue (ids::realtimeQuality, 0.0f);
    s.bounceQuality = rawValue (ids::bounceQuality, 0.0f);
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
    return BusParameterSnapshot::qualityIndex (rawValue (ids::realtimeQuality, 0.0f));
}

int VelmorBusAudioProcessor::getBounceQuality() const
{
    return BusParameterSnapshot::qualityIndex (rawValue (ids::bounceQuality, 0.0f));
}

void VelmorBusAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ids::preDrive || parameterID == ids::aliveAmount)
        publishTone();
}

void VelmorBusAudioProcessor::publishTone()
{
    // The tone link holds the values to the tone rules (0..24 dB, 0..4, a
    // non-finite value neutral).
    connection.setTone (rawValue (ids::preDrive, 0.0f), rawValue (ids::aliveAmount, 100.0f) * 0.01f);
}

bool VelmorBusAudioProcessor::selectConsole (std::uint64_t consoleId)
{
    const bool joined = connection.joinConsole (consoleId);
    publishTone();
    return joined;
}

void VelmorBusAudioProcessor::applyFactoryPreset (int row)
{
    applyBusFactoryPreset (parameters, row);
    publishTone();
}

void VelmorBusAudioProcessor::resetMeters()
{
    chain.getOutputStage().requestMeterReset();
}
