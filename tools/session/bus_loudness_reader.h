#pragma once

// Reads a mix bus's output with the mix bus's own loudness meter.
//
// A VST3 host sees no meter of the plug-in: VELMOR BUS keeps its readings
// inside the processor for its editor. The output it meters is the output
// the host receives, so the renderer runs that output through the same
// K-weighting and the same BS.1770 meter the bus's output stage uses, fed
// the same way (one K-weighted energy per sample, summed over both
// channels), and gets the readings the bus's meters show.

#include "velmor/bus/loudness_meter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::session
{
struct BusLoudness
{
    float integratedLufs = -100.0f;
    float shortTermLufs = -100.0f;    // at the end of the render
    float maxShortTermLufs = -100.0f;
    float maxMomentaryLufs = -100.0f;
    float maxPeakDb = -100.0f;        // largest output sample, dBFS
};

class BusLoudnessReader
{
public:
    // Allocates; call before reading.
    void prepare (double sampleRate);

    // The bus's output of one block (two channels, first n samples).
    void read (const juce::AudioBuffer<float>& output, int n);

    BusLoudness getReadings() const;

private:
    bus::LoudnessMeter meter;
    std::array<juce::dsp::IIR::Filter<float>, 2> shelf, highPass;
    float maxPeak = 0.0f;
    float maxMomentary = -100.0f, maxShortTerm = -100.0f;
};
} // namespace velmor::session
