#pragma once

#include "velmor/engine/dsp.h"
#include "head.h"
#include "layer_array.h"
#include "params.h"

#include <Eigen/Dense>

#include <memory>
#include <optional>
#include <vector>

namespace nam::wavenet
{
// The general WaveNet: layer arrays chained through their layer and head
// outputs, an optional condition model feeding every layer's mixin and FiLM
// blocks, and an optional post-stack head.
class WaveNet : public DSP
{
public:
    // Builds the object graph, checks its shapes and reads the weights (the
    // last float becomes head_scale; the configured value is replaced).
    WaveNet (int inChannels, const std::vector<LayerArrayParams>& layerArrayParams, float headScale, bool withHead,
             std::optional<HeadParams> headConfig, const std::vector<float>& weights, std::unique_ptr<DSP> conditionDsp,
             double expectedSampleRate);
    ~WaveNet() override;

    void process (float** inputs, float** outputs, int frames) override;
    int getWarmUpSamples() override { return receptiveField; }
    void setWarmUpOnReset (bool shouldWarmUp) override;
    void setMaxBlockSize (int maxBlock) override;

    // Condition matrix from the input matrix, directly or through the condition model.
    virtual void setCondition (int frames);
    virtual void setInput (float** inputs, int frames);

    float getHeadScale() const { return headScale; }
    const std::vector<LayerArray>& getLayerArrays() const { return layerArrays; }
    const DSP* getConditionDsp() const { return conditionDsp.get(); }

private:
    void checkLayerArrayShapes (std::size_t index, const LayerArrayParams& params) const;
    void setWeights (const std::vector<float>& weights);
    int computeReceptiveField();

    int inChannels;
    Eigen::MatrixXf inputMatrix;
    Eigen::MatrixXf conditionMatrix;
    std::unique_ptr<DSP> conditionDsp;
    std::vector<std::vector<float>> conditionInputBuffers;
    std::vector<std::vector<float>> conditionOutputBuffers;
    std::vector<float*> conditionInputPointers;
    std::vector<float*> conditionOutputPointers;
    std::vector<LayerArray> layerArrays;
    float headScale;
    std::unique_ptr<Head> head;
    Eigen::MatrixXf headInputMatrix;
    int receptiveField = 0;
};
} // namespace nam::wavenet
