#pragma once

#include "velmor/bus/bus_meter_readings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

namespace velmor::bus
{
// The mix bus's glue compressor: a linked, gently high-passed level detector,
// threshold, slope and reduction limit that move with "glue" and "character",
// a smoothed gain, programme-dependent makeup and a tanh saturation mixed back
// in parallel; with "alive" on, a slow 0.071 Hz swing of extra reduction.
// How one sub-block drives the glue compressor.
struct GlueControls
{
    float effectiveLoad = 0.0f;    // Le
    float character = 0.0f;        // smoothed character (clamped to 0..2 here)
    bool alive = false;            // "alive"
    float busAliveAmount = 100.0f; // "busaliveamount" in percent
};

class GlueCompressor
{
public:
    // glue: "glue" x 0.01. Clears the envelope, gains, detector states,
    // bus-alive amount (1) and modulation time.
    void prepare (const juce::dsp::ProcessSpec& spec, float glue);

    // "glue" x 0.01; ramps over 0.1 s.
    void setGlueTarget (float glue) noexcept { glueSmoothed.setTargetValue (glue); }

    // One stereo sub-block in place. Writes glueReduction and glueReductionDb.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const GlueControls& controls, BusMeterReadings& readings) noexcept;

    double getBusAliveCurrent() const noexcept { return busAliveCurrent; }
    double getBusAliveSlew() const noexcept { return busAliveSlew; }
    // Audio thread: the alive swing takes the phase it has at position on
    // the timeline (the next sample's place on it). When the compressor has
    // heard nothing but silence for as long as its detector remembers, its
    // followers also start the next sub-block where silence leaves them for
    // that phase (gain, makeup and bus-alive amount at their targets), as
    // they would after any amount of silence: on silence the jump cannot be
    // heard.
    void alignTo (std::int64_t position) noexcept;

    // Seconds into the swing's 1000 s cycle (a whole number of its turns).
    double getModulationTime() const noexcept { return static_cast<double> (modulationSample) / sampleRate; }
    float getEnvelope() const noexcept { return glueEnvelope; }
    float getGain() const noexcept { return glueGain; }
    float getMakeup() const noexcept { return glueMakeup; }

    // Depth factor of the alive swing for a bus-alive amount: the amount up to
    // 1, beyond it 1 + 5 (amount - 1)^2 (46 at 400 %).
    static double aliveDepthFactor (double amount) noexcept;

    // What a sample's saturation needs once its tanh is known.
    struct Saturation
    {
        bool on = false;       // glue above 0
        float wet = 0.0f;      // share of the saturated signal alone
        float amount = 0.0f;   // of the saturated signal added to the input
        float norm = 1.0f;     // level correction of that sum
        float inverseTh = 1.0f;
    };

private:
    // Samples whose saturation is computed together in process.
    static constexpr int scratchLength = 256;

    double sampleRate = 48000.0;
    juce::SmoothedValue<float> glueSmoothed;
    float glueEnvelope = 0.0f;
    float glueGain = 1.0f;
    float glueMakeup = 1.0f;
    std::array<float, 2> detectorState {};
    double busAliveCurrent = 1.0, busAliveTarget = 1.0;
    double busAliveSlew = 1.0 / (48000.0 * 0.05);
    // The swing's clock in samples, wrapped at its 1000 s cycle: counted in
    // whole samples, its phase does not depend on how the audio is cut.
    std::int64_t modulationSample = 0, modulationCycle = 48000000;
    bool settlePending = false;
    double swingStepSine = 0.0, swingStepCosine = 1.0; // one sample's turn of the alive swing
    std::array<Saturation, scratchLength> saturationScratch {};
    std::array<std::array<float, scratchLength>, 2> drivenScratch {};
};
} // namespace velmor::bus
