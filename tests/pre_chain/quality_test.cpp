// Offline rendering runs the bounce quality from the first block and, back in
// realtime, the realtime quality returns.

#include "strip_harness.h"

#include <gtest/gtest.h>

using namespace velmor::pre;
using namespace velmor::pre::test;
using namespace velmor::runner;

TEST (Quality, OfflineUsesBounceQualityAndRealtimeQualityReturns)
{
    constexpr double rate = 48000.0;
    PreParameterSnapshot parameters;
    parameters.model = 2.0f;
    parameters.realtimeQuality = 0.0f; // NORMAL
    parameters.bounceQuality = 2.0f;   // HIGH
    auto strip = makeStrip (rate, parameters);
    // Holds the runner for the chosen circuit, to watch its slot across the three renders.
    const auto& runner = strip->chain.getRunner (parameters.circuit());

    // Before any offline render, the realtime NORMAL slot is active.
    strip->play (sine (rate, 0.05, 440.0, 0.2f), 512);
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::normal);

    strip->parameters.nonRealtime = true;
    // Only 0.02 s (960 samples, two host blocks) is rendered, so HIGH must be active right away
    // rather than after a transition.
    strip->play (sine (rate, 0.02, 440.0, 0.2f), 512);
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::high) << "the bounce is rendered with the bounce quality at once";
    EXPECT_EQ (strip->chain.getModelBlend(), 1.0f);

    strip->parameters.nonRealtime = false;
    // A longer realtime render gives the return to NORMAL time to finish.
    strip->play (sine (rate, 0.5, 440.0, 0.2f), 512);
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::normal);
    // Active and target agree, so no switch is still pending.
    EXPECT_EQ (runner.getTargetSlot(), NamQualitySlots::normal);
}

TEST (Quality, EcoBounceRendersWithoutTheNeuralStageFromTheFirstSample)
{
    constexpr double rate = 48000.0;
    PreParameterSnapshot parameters;
    parameters.bounceQuality = 0.0f;
    parameters.nonRealtime = true;
    auto strip = makeStrip (rate, parameters);
    // nonRealtime is set before prepare, so the blend is already 0 straight after preparation,
    // before any audio.
    EXPECT_EQ (strip->chain.getModelBlend(), 0.0f);
    strip->play (sine (rate, 0.02, 440.0, 0.2f), 512);
    EXPECT_EQ (strip->chain.getModelBlend(), 0.0f);
    EXPECT_FALSE (strip->chain.isNeuralActive());
}
