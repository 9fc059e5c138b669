#pragma once

#include "velmor/runner/polyphase_resampler.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmor::runner
{
// Runs a model at its own rate inside a host at another (whole-number) rate:
// each host block is converted down to the model rate, the model is called on
// the model-rate samples that are ready, and its output is converted back.
// One channel wide. The constant latency it adds is reported in host samples.
// A block is converted in passes of at most passLength host samples, so the
// stages' rings and the model buffers do not grow with the host's block; the
// output is the same however the blocks are cut.
class SampleRateConverter
{
public:
    static constexpr int passLength = 256;

    using ModelCallback = std::function<void (float** inputs, float** outputs, int frames)>;

    explicit SampleRateConverter (double modelRateToUse);

    // Builds (or, when rate and block are unchanged, resets) both stages and
    // primes them with silence. Throws std::invalid_argument for bad arguments
    // and std::runtime_error when priming fails.
    void prepare (double newHostRate, int newMaxBlock);

    // Converts frames host samples from input[0] into output[0] (both one
    // channel), calling model at the model rate in between. Allocates nothing.
    void process (float** input, float** output, int frames, const ModelCallback& model);

    const PolyphaseResampler* getDownStage() const { return downStage.get(); }
    const PolyphaseResampler* getUpStage() const { return upStage.get(); }

    // Host rate of the last prepare; 0 before.
    double getHostRate() const { return hostRate; }
    int getMaxBlock() const { return maxBlock; }
    // Largest model-rate block a host block of getMaxBlock() samples turns into.
    int getModelBlock() const { return modelBlock; }
    // Latency in host samples.
    int getLatency() const { return latency; }
    // Some block came out short since the last prepare; stays set until then.
    bool hasFailed() const { return failed; }

private:
    void processPass (float* input, float* output, int frames, const ModelCallback& model);

    const double modelRate;
    double hostRate = 0.0;
    double ratio = 1.0;
    int maxBlock = 0;
    int modelBlock = 0;
    int latency = 0;
    bool failed = false;
    int preparedBlock = 0;
    int passModelBlock = 0; // largest model-rate block handed to the model in one pass
    std::unique_ptr<PolyphaseResampler> downStage;
    std::unique_ptr<PolyphaseResampler> upStage;
    std::vector<float> primingBuffer;
    std::vector<float> modelInput;
    std::vector<float> modelOutput;
    float* modelInputChannels[1] = { nullptr };
    float* modelOutputChannels[1] = { nullptr };
};
} // namespace velmor::runner
