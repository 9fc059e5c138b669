// The mix bus's embedded master-chain impulse response, read the way the
// mix bus reads it.

#include "velmor/resources/bus_resources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The reader and the samples it read travel together; both stay empty if the file is invalid or
// cannot be opened, so the tests fail at their assertions.
struct LoadedResponse
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> buffer;
};

LoadedResponse load()
{
    LoadedResponse result;
    const auto file = velmor::resources::busImpulseResponse();
    if (! file.isValid())
        return result;

    juce::WavAudioFormat format;
    // The stream refers to the embedded bytes without copying them (false). The reader takes
    // ownership of the stream (true), so it is deleted even if opening fails.
    result.reader.reset (format.createReaderFor (new juce::MemoryInputStream (file.data, static_cast<size_t> (file.size), false), true));
    if (result.reader != nullptr)
    {
        result.buffer.setSize (static_cast<int> (result.reader->numChannels), static_cast<int> (result.reader->lengthInSamples));
        // Both trailing true flags ask for left and right to be read into channels 0 and 1.
        result.reader->read (&result.buffer, 0, result.buffer.getNumSamples(), 0, true, true);
    }
    return result;
}

TEST (BusImpulseResponse, IsAPlainFloatWaveOfTwoBy4096At96k)
{
    const auto file = velmor::resources::busImpulseResponse();
    ASSERT_TRUE (file.isValid());
    // A 44-byte canonical WAV header plus 2 channels × 4096 samples × 4 bytes makes 32812 bytes,
    // which leaves no room for extra chunks.
    EXPECT_EQ (file.size, 44 + 2 * 4096 * 4);

    const auto response = load();
    ASSERT_NE (response.reader, nullptr);
    EXPECT_EQ (response.reader->numChannels, 2u);
    EXPECT_EQ (response.reader->lengthInSamples, 4096);
    EXPECT_EQ (response.reader->sampleRate, 96000.0);
    EXPECT_EQ (response.reader->bitsPerSample, 32u);
    EXPECT_TRUE (response.reader->usesFloatingPointData);
}

TEST (BusImpulseResponse, IsAGentleMinimumPhaseColourThatDiesAwayInTime)
{
    const auto response = load();
    ASSERT_EQ (response.buffer.getNumChannels(), 2);
    ASSERT_EQ (response.buffer.getNumSamples(), 4096);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const float* taps = response.buffer.getReadPointer (ch);
        double sum = 0.0, energy = 0.0;
        int peak = 0;
        for (int i = 0; i < 4096; ++i)
        {
            sum += taps[i];
            energy += static_cast<double> (taps[i]) * taps[i];
            if (std::abs (taps[i]) > std::abs (taps[peak]))
                peak = i;
        }
        // The taps summing to about 1 means unity gain at DC. The peak at tap 0 holding over half
        // the energy shows the response is front-loaded, as minimum phase is.
        EXPECT_NEAR (sum, 1.0, 0.05);
        EXPECT_EQ (peak, 0);
        EXPECT_GT (static_cast<double> (taps[0]) * taps[0], 0.5 * energy);

        double tail = 0.0;
        for (int i = 3072; i < 4096; ++i)
            tail = std::max (tail, static_cast<double> (std::abs (taps[i])));
        EXPECT_LT (tail, 1.0e-6);
        // The last quarter stays under 1e-6, and the final tap is exactly zero.
        EXPECT_EQ (taps[4095], 0.0f);
    }

    // Left and right are slightly different colours, not copies.
    double difference = 0.0;
    for (int i = 0; i < 4096; ++i)
        difference += std::abs (response.buffer.getSample (0, i) - response.buffer.getSample (1, i));
    EXPECT_GT (difference, 1.0e-3);
}
} // namespace
