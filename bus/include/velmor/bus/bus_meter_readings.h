#pragma once

#include <atomic>

namespace velmor::bus
{
// The mix bus's meter readings. The audio thread writes them with exchanges,
// the editor reads them without locks; readings of one block may be seen
// together with readings of the previous one.
struct BusMeterReadings
{
    std::atomic<float> inputPeak { 0.0f };       // largest input magnitude of the last block, 0..1
    std::atomic<float> outputPeak { 0.0f };      // largest output magnitude of the last block, 0..1
    std::atomic<float> inputRms { 0.0f };        // smoothed input RMS, both channels, 0..1
    std::atomic<float> outputRms { 0.0f };       // smoothed output RMS, 0..1
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<float> inputRmsLeft { 0.0f };
    std::atomic<float> inputRmsRight { 0.0f };
    std::atomic<float> outputRmsLeft { 0.0f };
    std::atomic<float> outputRmsRight { 0.0f };
    std::atomic<float> effectiveLoad { 0.0f };   // effective console load
    std::atomic<float> glueReduction { 0.0f };   // largest glue reduction of the last sub-block, 1 - gain
    std::atomic<float> glueReductionDb { 0.0f }; // the same in dB, positive, 0..100
    std::atomic<float> headroomDb { 60.0f };     // distance of maxPeakDb below 0 dBFS, 0..60
    std::atomic<float> maxPeakDb { -100.0f };    // largest output peak since the last reset, dBFS
    std::atomic<float> outputRmsDb { -100.0f };  // outputRms in dBFS
    std::atomic<float> crestDb { 0.0f };         // maxPeakDb - outputRmsDb, 0..60
    std::atomic<float> correlation { 1.0f };     // smoothed stereo correlation of the output, -1..1
    std::atomic<float> momentaryLufs { -100.0f };
    std::atomic<float> shortTermLufs { -100.0f };
    std::atomic<float> integratedLufs { -100.0f };
    std::atomic<float> widthDb { -100.0f };      // side over mid energy of the last block; -100 until the first block
    std::atomic<float> balanceDb { 0.0f };       // left over right energy of the last block, -24..24
    std::atomic<int> livePreCount { 0 };         // live channel strips counted in the console telemetry
};
} // namespace velmor::bus
