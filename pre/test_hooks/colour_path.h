#pragma once

// Test hook of the channel strip's components (for tests and benchmarks,
// never the plug-ins). The colour path: circuit equaliser at the host rate,
// oversampling up, the circuit's kernel with its DC blocker, oversampling
// down, arranged as the chain arranges them.

#include "velmor/pre/circuit_colour_state.h"
#include "velmor/pre/circuit_equaliser.h"
#include "velmor/pre/colour_kernels.h"
#include "velmor/pre/oversampler_phase_fir.h"
#include "velmor/pre/stereo_half_band_oversampler.h"

#include <array>
#include <memory>

namespace velmor::pre::test
{
struct ColourSettings
{
    float hA = 0.15f;     // default headroom
    float drive = 0.0f;
    float texture = 100.0f;
};

class ColourPath
{
public:
    ColourPath (double sampleRate, int channels, int maximumBlock)
        : numChannels (channels), blockSize (maximumBlock)
    {
        order = colourOversamplingOrder (sampleRate);
        oversampler.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlock), static_cast<juce::uint32> (channels) }, order);
        coefficients = makeColourCoefficients (sampleRate * static_cast<double> (oversampler.getOversamplingFactor()), sampleRate);
        equaliser.designCircuitEqualisers (sampleRate);
    }

    // Processes the buffer in place in blocks of at most the prepared size.
    void process (juce::AudioBuffer<float>& buffer, Circuit circuit, const ColourSettings& settings)
    {
        float params[3];
        makeColourKernelParams (circuit, settings.hA, params);

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, start, n);

            equaliser.processCircuitEqualiser (view, numChannels, circuit);
            juce::dsp::AudioBlock<float> block (view);
            auto up = oversampler.processSamplesUp (block);
            processColourKernelBlock (circuit, coefficients, up, numChannels, states.data(), settings.hA, settings.drive,
                                      settings.texture, params, nullptr);
            oversampler.processSamplesDown (block);
        }
    }

    float getLatency() const { return oversampler.getLatencyInSamples(); }

private:
    int numChannels;
    int blockSize;
    int order = 3;
    StereoHalfBandOversampler oversampler;
    ColourCoefficients coefficients;
    CircuitEqualiser equaliser;
    std::array<CircuitColourState, 2> states {};
};
} // namespace velmor::pre::test
