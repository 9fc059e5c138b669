#pragma once

#include "velmor/engine/dsp.h"
#include "velmor/engine/shared_model_file.h"
#include "velmor/runner/sample_rate_converter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace velmor::runner
{
// One quality slot of the runner: a stereo pair of mono neural models (one per
// channel) loaded from embedded .nam files and run at their native rate, with a
// sample-rate converter per channel when the host runs at another rate.
// Preparation loads (or keeps) the models, picks their width, warms them up;
// centring measures the output for silence and subtracts it, so an idle slot
// outputs exactly zero. Failures come back as false plus getLastError(), never as
// exceptions.
class PreampNamModel
{
public:
    using ModelCallback = SampleRateConverter::ModelCallback;

    struct ChannelModel
    {
        std::unique_ptr<nam::DSP> model;
        // The embedded file the model came from; the same file on the next
        // preparation keeps the model instead of loading it again.
        const void* blobData = nullptr;
        std::size_t blobSize = 0;
        // That file as the process has read it: its weights, which the model
        // shares with every other model of the same file.
        std::shared_ptr<const nam::SharedModelFile> file;
        double nativeRate = 0.0;
        std::unique_ptr<SampleRateConverter> converter;
        ModelCallback modelCallback;
    };

    PreampNamModel() = default;

    // width is 0 (the small sub-model) or 1 (the full one); nativeRate is
    // 48000 or 96000. Returns false with getLastError() set on any failure, after
    // unloading everything.
    bool prepareStereo (double sampleRate, int maxBlock,
                        const void* leftData, std::size_t leftSize,
                        const void* rightData, std::size_t rightSize,
                        const juce::String& name, double nativeRate, double width);

    bool prepare (double sampleRate, int maxBlock, const void* data, std::size_t size,
                  const juce::String& name, double nativeRate, double width);

    // Makes silence in give exactly 0 out. Call right after preparation.
    bool centreIdleOutput();

    // Processes the first min(2, buffer channels, numChannels) channels in
    // place. Allocates nothing and takes no lock.
    bool process (juce::AudioBuffer<float>& buffer, int numChannels);

    void unload();

    const ChannelModel& getChannel (int channel) const { return channels[channel]; }
    bool isResampling() const { return resampling; }
    int getMaxBlock() const { return maxBlock; }
    // Latency in host samples: the larger converter latency of the two
    // channels, 0 without resampling.
    int getLatency() const { return latency; }
    bool isReady() const { return ready; }
    // The text of the last failure; empty after a successful preparation.
    const juce::String& getLastError() const { return lastError; }

private:
    void prepareOrThrow (double sampleRate, const void* const data[2], const std::size_t sizes[2],
                         const juce::String& name, double nativeRate, double width);
    void centreOrThrow();
    void fail (const juce::String& message);

    ChannelModel channels[2];
    juce::AudioBuffer<float> scratch;
    int maxBlock = 1;
    int latency = 0;
    bool resampling = false;
    bool ready = false;
    juce::String lastError;
};
} // namespace velmor::runner
