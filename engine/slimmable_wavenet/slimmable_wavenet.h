#pragma once

#include "velmor/engine/dsp.h"
#include "velmor/engine/slimmable_model.h"
#include "../wavenet/params.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace nam::slimmable_wavenet
{
// A WaveNet that can run at several channel widths. It keeps the full-width
// parameters and weights, builds an ordinary WaveNet for the widths asked for
// on the preparing thread and hands it to the audio thread through an atomic
// shared pointer, so a width change never builds anything while processing.
class SlimmableWavenet : public DSP, public SlimmableModel
{
public:
    // A fully built and prepared model waiting for the audio thread.
    struct StagedSlimModel
    {
        std::shared_ptr<DSP> model;
        std::vector<int> widths;
    };

    // Checks the width lists and builds the full-width model.
    SlimmableWavenet (std::vector<wavenet::LayerArrayParams> layerArrayParams, std::vector<std::vector<int>> perArrayAllowedChannels,
                      int inChannels, float headScale, bool withHead, nlohmann::json conditionDspConfig, std::vector<float> weights,
                      double expectedSampleRate);
    ~SlimmableWavenet() override;

    // Active model, then a waiting one (which keeps waiting).
    void warmUp() override;
    // Installs a waiting model first, then runs the active one.
    void process (float** inputs, float** outputs, int frames) override;
    void reset (double sampleRate, int maxBlock) override;
    void setWarmUpOnReset (bool shouldWarmUp) override;

    void setWidth (double width) override;
    std::vector<double> getWidthBoundaries() override;

    // The widths setWidth picks for a width value, one per layer array.
    std::vector<int> widthsFor (double width) const;
    const std::vector<int>& getActiveWidths() const { return activeWidths; }
    const std::shared_ptr<DSP>& getActiveModel() const { return activeModel; }
    // The model waiting for the audio thread and its widths; empty when none waits.
    std::shared_ptr<DSP> getStagedModel() const;
    std::vector<int> getStagedWidths() const;
    bool hasStagedModel() const { return stagedModel.load() != nullptr; }
    // Models built since construction (the full-width one included).
    int getNumModelsBuilt() const { return modelsBuilt; }

private:
    void activateWidths (const std::vector<int>& widths);
    void stageWidths (const std::vector<int>& widths);
    std::shared_ptr<DSP> buildSlicedModel (const std::vector<int>& widths);
    std::vector<int> fullWidths() const;
    void releaseRetiredModel();

    std::vector<wavenet::LayerArrayParams> layerArrayParams;
    std::vector<std::vector<int>> perArrayAllowedChannels;
    int inChannels;
    float headScale;
    bool withHead;
    nlohmann::json conditionDspConfig;
    std::vector<float> weights;
    std::shared_ptr<DSP> activeModel;
    std::atomic<std::shared_ptr<StagedSlimModel>> stagedModel;
    std::vector<int> activeWidths;
    // The preparing thread's own record of the hand-over: the widths handed
    // over last (running, or waiting to run), and those running before the
    // waiting model, while one waits.
    std::vector<int> handedWidths;
    std::vector<int> widthsBeforeHandOver;
    int lastMaxBlockSize = 0;
    double lastSampleRate = 0.0;

    // The model process() replaced, parked for the preparing thread to release,
    // so that no model is destroyed on the audio thread.
    std::atomic<std::shared_ptr<StagedSlimModel>> retiredModel;
    int modelsBuilt = 0;
};
} // namespace nam::slimmable_wavenet
