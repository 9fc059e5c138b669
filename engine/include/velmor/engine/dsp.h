#pragma once

namespace nam
{
// Base of every neural model: a block processor over arrays of channel
// pointers. Holds channel counts, the native rate the model file declares,
// the largest block it must accept, the warm-up-on-reset switch and the
// file's loudness and level metadata.
class DSP
{
public:
    DSP (int inChannels, int outChannels, double expectedSampleRate);
    virtual ~DSP() = default;

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    // Feeds silence in whole blocks until getWarmUpSamples() frames have passed.
    virtual void warmUp();
    // Base: copies input c to output c, zero-fills further outputs. Buffers may alias.
    virtual void process (float** inputs, float** outputs, int frames);
    virtual int getWarmUpSamples() { return 0; }
    virtual void reset (double sampleRate, int maxBlock);
    virtual void setWarmUpOnReset (bool shouldWarmUp) { warmUpOnReset = shouldWarmUp; }
    virtual void setMaxBlockSize (int maxBlock) { maxBlockSize = maxBlock; }

    double getExpectedSampleRate() const { return expectedSampleRate; }
    int getNumInputChannels() const { return numInputChannels; }
    int getNumOutputChannels() const { return numOutputChannels; }
    bool getWarmUpOnReset() const { return warmUpOnReset; }
    int getMaxBlockSize() const { return maxBlockSize; }

    bool hasHostRate() const { return hostRateKnown; }
    double getHostRate() const { return hostRate; }

    // Metadata, set only by the model loader; it travels with the model.
    void setLoudness (double value);
    void setInputLevel (double value);
    void setOutputLevel (double value);
    bool hasLoudness() const { return loudnessKnown; }
    double getLoudness() const { return loudness; }
    bool hasInputLevel() const { return inputLevelKnown; }
    float getInputLevel() const { return inputLevel; }
    bool hasOutputLevel() const { return outputLevelKnown; }
    float getOutputLevel() const { return outputLevel; }

private:
    bool loudnessKnown = false;
    double loudness = 0.0;
    double expectedSampleRate;
    bool hostRateKnown = false;
    double hostRate = -1.0;
    int maxBlockSize = 0;
    bool warmUpOnReset;
    int numInputChannels;
    int numOutputChannels;
    bool inputLevelKnown = false;
    float inputLevel = 0.0f;
    bool outputLevelKnown = false;
    float outputLevel = 0.0f;
};

// Scope guard over the calling thread's default for the warm-up-on-reset flag
// of models constructed on that thread (initially true on every thread).
class WarmUpOnResetScope
{
public:
    explicit WarmUpOnResetScope (bool value);
    ~WarmUpOnResetScope();

    WarmUpOnResetScope (const WarmUpOnResetScope&) = delete;
    WarmUpOnResetScope& operator= (const WarmUpOnResetScope&) = delete;

    bool previousDefault() const { return saved; }

private:
    bool saved;
};

// The calling thread's current default for new models.
bool currentWarmUpOnResetDefault();
} // namespace nam
