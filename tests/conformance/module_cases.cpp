/*
 * Lists the modules the conformance suites run against: for each, its names, bundle path, the
 * parameters a host should see, two flags and the latency expected at each sample rate.
 * moduleCases builds the table once and latencyAt looks up a rate in it. hostParameterId turns a
 * parameter id into the decimal string of a non-negative 31-bit hash.
 */
#include "module_cases.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmor::conformance
{
namespace
{
std::vector<ParameterRow> channelStripParameters()
{
    // "Low Cut Frequency" is skewed so that its middle is 90 Hz.
    const float lowCutDefault = std::pow ((50.0f - 20.0f) / 380.0f, std::log (0.5f) / std::log (70.0f / 380.0f));
    // Each row gives an id, a display name, the default as a normalised value and three texts for
    // minimum, maximum and default. For example, Output's 0 dB on −24 to 12 gives (0 + 24) / 36.
    return {
        { "input", "Input", 0.5f, "-24.0", "24.0", "0.0" },
        { "model", "Preamp", 0.0f, "12", "4K", "12" },
        { "eco", "Eco Quality", 0.0f, "Off", "On", "Off" },
        { "headroom", "Headroom", 20.4f / 24.0f, "0.0", "24.0", "20.4" },
        { "texture", "Texture", 100.0f / 150.0f, "0.0", "150.0", "100.0" },
        { "mix", "Mix", 1.0f, "0", "100", "100" },
        { "output", "Output", 24.0f / 36.0f, "-24.0", "12.0", "0.0" },
        { "alive", "Alive", 1.0f, "Off", "On", "On" },
        { "mixlink", "Dod Uduv", 0.0f, "Off", "On", "Off" },
        { "levelmatch", "Gain Match", 0.0f, "Off", "On", "Off" },
        { "lowcut", "Low Cut", 0.0f, "OFF", "400 Hz", "OFF" },
        { "lowcutslope", "Low Cut Slope", 0.5f, "6 dB/oct", "Bessel 12 dB/oct", "12 dB/oct" },
        { "lowcutfreq", "Low Cut Frequency", lowCutDefault, "20.0", "400.0", "50.0" },
        { "lowcutenabled", "Low Cut Enabled", 0.0f, "Off", "On", "Off" },
        { "realtimeQuality", "Realtime Neural Quality", 0.0f, "NORMAL", "HIGH", "NORMAL" },
        { "bounceQuality", "Bounce Quality", 1.0f, "ECO", "HIGH", "HIGH" },
    };
}

std::vector<ParameterRow> mixBusParameters()
{
    return {
        { "drive", "Bus Drive", 0.1f, "0.0", "100.0", "10.0" },
        { "load", "Console Load", 0.5f, "0.0", "100.0", "50.0" },
        { "iron", "Iron", 100.0f / 150.0f, "0.0", "150.0", "100.0" },
        { "glue", "Glue", 0.55f, "0.0", "100.0", "55.0" },
        { "output", "Output", 0.5f, "-12.0", "12.0", "0.0" },
        { "character", "Bus Character", 0.0f, "OPEN", "PUNCH", "OPEN" },
        { "alive", "Alive", 1.0f, "Off", "On", "On" },
        { "gainmatch", "Gain Match", 0.0f, "Off", "On", "Off" },
        { "mixlink", "Dod Uduv", 1.0f, "Off", "On", "On" },
        { "sweet", "Sweet", 1.0f, "Off", "On", "On" },
        { "meterview", "Meter View", 0.0f, "LEVEL", "IMAGE", "LEVEL" },
        { "realtimeQuality", "Realtime Quality", 0.5f, "ECO", "HIGH", "NORMAL" },
        { "bounceQuality", "Bounce Quality", 1.0f, "ECO", "HIGH", "HIGH" },
        { "breathe", "Console Breathe", 0.0f, "OFF", "DEEP", "OFF" },
        { "predrive", "Pre Drive", 0.0f, "0.0", "24.0", "0.0" },
        { "aliveamount", "Pre Alive Amount", 150.0f / 400.0f, "0", "400", "150" },
        { "busaliveamount", "Bus Alive Amount", 0.25f, "0", "400", "100" },
        { "sweetamount", "Sweet Amount", 0.5f, "0", "200", "100" },
    };
}
} // namespace

const std::vector<ModuleCase>& moduleCases()
{
    // Built on the first call and kept for the rest of the process; test instantiation reads it
    // through ValuesIn.
    static const std::vector<ModuleCase> cases {
        { "ChannelStrip", "VELMOR PRE", VELMOR_PRE_VST3_BUNDLE, channelStripParameters(), true, true,
          { { 48000.0, 59 }, { 44100.0, 86 }, { 96000.0, 111 }, { 192000.0, 213 }, { 22050.0, 86 }, { 88200.0, 103 }, { 176400.0, 196 } } },
        { "MixBus", "VELMOR BUS", VELMOR_BUS_VST3_BUNDLE, mixBusParameters(), false, true,
          { { 48000.0, 242 }, { 44100.0, 270 }, { 96000.0, 230 }, { 192000.0, 382 }, { 22050.0, 270 }, { 88200.0, 287 }, { 176400.0, 362 } } },
    };
    return cases;
}

int ModuleCase::latencyAt (double rate) const
{
    for (const auto& row : latencies)
        if (row.rate == rate)
            return row.samples;
    // A non-fatal failure: the test goes on with -1 as the latency.
    ADD_FAILURE() << "no latency listed at " << rate << " Hz";
    return -1;
}

juce::String hostParameterId (const juce::String& id)
{
    // Masking the top bit keeps the hash non-negative as a signed 32-bit value before it is
    // written out in decimal.
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}
} // namespace velmor::conformance
