#pragma once

#include "velmor/bus/biquad_state.h"
#include "velmor/bus/bus_meter_readings.h"
#include "velmor/bus/loudness_meter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace velmor::bus
{
// The last stage of the mix-bus chain: the smoothed output gain, and every
// reading the editor shows (peaks, RMS, peak hold, crest, correlation, width,
// balance and BS.1770 loudness) written into BusMeterReadings.
class OutputStage
{
public:
    explicit OutputStage (BusMeterReadings& readingsToWrite) : readings (readingsToWrite) {}

    // Message thread, while no block runs: K-weighting for the rate, filter
    // and meter states cleared, loudness history cleared, peak hold 0, a
    // pending meter reset dropped, output gain set to outputDb at once.
    void prepare (const juce::dsp::ProcessSpec& spec, float outputDb);

    // Applies the output gain to the first two channels of view (n samples),
    // meters them and returns the output energy (sum of squares after the
    // gain). inputEnergy / inputPeak: the chain input's energy and peak
    // (overall and per channel) measured before the chain.
    double processOutputStage (const juce::dsp::AudioBlock<float>& view, int n, float outputDb,
                               double inputEnergy, const std::array<double, 2>& inputEnergyPerChannel,
                               float inputPeak, const std::array<float, 2>& inputPeakPerChannel) noexcept;

    // Metering while fully bypassed: input readings from view (the live
    // input), output readings from delayedDry, no gain applied or moved.
    // Only for two-channel views. Zeroes the glue, load and live-count readings.
    void updateBypassedMeters (const juce::dsp::AudioBlock<const float>& view,
                               const juce::AudioBuffer<float>& delayedDry, int n) noexcept;

    // Editor: clears the peak hold and the loudness history at the next block.
    void requestMeterReset() noexcept { meterResetRequested.store (true); }

    float getOutputGain() const noexcept { return outputGain; }

private:
    template <bool applyGain>
    double meterOutput (float* left, float* right, int n, float outputDb,
                        double inputEnergy, const std::array<double, 2>& inputEnergyPerChannel,
                        float inputPeak, const std::array<float, 2>& inputPeakPerChannel) noexcept;

    void resetLoudnessMeters() noexcept;

    BusMeterReadings& readings;
    double sampleRate = 48000.0;
    float outputGain = 1.0f;

    juce::dsp::IIR::Coefficients<float>::Ptr shelfCoefficients, highPassCoefficients;
    std::array<BiquadState, 2> shelf, highPass;

    double inputMeanSquare = 0.0, outputMeanSquare = 0.0;
    std::array<double, 2> inputMeanSquarePerChannel {}, outputMeanSquarePerChannel {};
    double correlationProduct = 0.0, correlationLeft = 0.0, correlationRight = 0.0;

    float maxPeakHold = 0.0f;
    std::atomic<bool> meterResetRequested { false };
    LoudnessMeter loudness;
};
} // namespace velmor::bus
