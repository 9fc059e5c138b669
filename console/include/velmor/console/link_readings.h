#pragma once

// What an audio block reads of its console besides the compare status: the
// mix bus's tone and the console's summed load.
namespace velmor::console
{
// The two values a mix bus sets for every channel strip of its console.
struct ToneValues
{
    float preDriveDb = 0.0f;  // 0..24 dB
    float aliveAmount = 1.0f; // 0..4, 1 neutral
};

// The sum of the fresh load values of a console, as one member reads it.
struct TelemetryReading
{
    int count = 0;    // live entries (a channel strip counts its own)
    float sum = 0.0f; // their loads (a channel strip leaves its own out)
};
} // namespace velmor::console
