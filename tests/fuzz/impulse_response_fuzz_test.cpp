// Mutated WAV files through the mix bus's impulse-response reader: every
// file is either read (a full buffer of finite samples) or refused (the
// buffer left silent), never a crash or a read past the file's bytes.
#include "fuzz/mutations.h"

#include "velmor/bus/impulse_response_stage.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace velmor::fuzz
{
namespace
{
// A WAV file of a decaying noise burst, written by JUCE's own writer.
Bytes waveFile (double rate, int channels, int bits, int length)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), rate, (unsigned) channels, bits, {}, 0));
        if (writer == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (5);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-0.01f * (float) i));
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
    }
    const auto* data = static_cast<const char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Where a chunk's four-letter id first appears in the header, or 0.
size_t chunkAt (const Bytes& bytes, const char* id)
{
    for (size_t i = 12; i + 8 <= bytes.size() && i < 512; ++i)
        if (std::equal (id, id + 4, bytes.begin() + (long) i))
            return i;
    return 0;
}

// Offsets of the header's size fields: the RIFF size, and, where the chunks
// are found, the fmt chunk's size, rate and byte rate and the data chunk's
// size.
std::vector<size_t> sizeFields (const Bytes& bytes)
{
    std::vector<size_t> fields { 4 };
    if (const auto fmt = chunkAt (bytes, "fmt "); fmt > 0)
        fields.insert (fields.end(), { fmt + 4, fmt + 12, fmt + 16 });
    if (const auto data = chunkAt (bytes, "data"); data > 0)
        fields.push_back (data + 4);
    return fields;
}

const std::uint32_t hostileSizes[] { 0, 1, 2, 3, 7, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xfffffff0u, 44, 4096 };

// A header claiming thousands of channels made JUCE's reader loop for ever
// (a frame larger than its work buffer): such a file is refused at once.
TEST (ImpulseResponseFuzz, AFileClaimingThousandsOfChannelsIsRefused)
{
    auto bytes = waveFile (48000.0, 2, 16, 100);
    const auto fmt = chunkAt (bytes, "fmt ");
    ASSERT_GT (fmt, 0u);
    const auto data = chunkAt (bytes, "data");
    ASSERT_GT (data, 0u);
    // The fmt chunk's channel count and block size (16-bit fields), its byte
    // rate to match, and a data chunk long enough for whole frames.
    bytes[fmt + 10] = (char) 0xff, bytes[fmt + 11] = (char) 0x7f;
    overwrite32 (bytes, fmt + 16, 48000u * 32767u * 2u);
    bytes[fmt + 20] = (char) 0xfe, bytes[fmt + 21] = (char) 0xff;
    overwrite32 (bytes, data + 4, 0x7fffffffu);
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    EXPECT_FALSE (bus::readImpulseResponse (bytes.data(), bytes.size(), buffer, rate));
}

TEST (ImpulseResponseFuzz, MutatedWaveFilesAreReadOrRefused)
{
    struct Seed
    {
        const char* name;
        Bytes bytes;
    };
    const Seed seeds[] {
        { "the embedded response", readFile (VELMOR_RESOURCES_DIR "/VelmorBusMasterChainStereoIR96.wav") },
        { "16-bit mono at 44.1 kHz", waveFile (44100.0, 1, 16, 300) },
        { "24-bit stereo at 48 kHz", waveFile (48000.0, 2, 24, 5000) },
        { "32-bit float stereo at 96 kHz", waveFile (96000.0, 2, 32, 1000) },
        { "8-bit three channels at 22.05 kHz", waveFile (22050.0, 3, 8, 200) },
    };
    const std::vector<std::string> tokens { "RIFF", "WAVE", "fmt ", "data", "LIST", "JUNK", "bext", std::string (4, '\xff'),
                                            std::string (4, '\0') };

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.name);
        ASSERT_FALSE (seed.bytes.empty());
        std::mt19937 random (2313u);
        Outcomes outcomes;
        for (int i = 0; i <= 2000; ++i)
        {
            Bytes bytes = seed.bytes;
            if (i > 0)
            {
                bytes = mutateBytes (seed.bytes, random, tokens, 64);
                if (random() % 3 == 0)
                {
                    const auto fields = sizeFields (bytes);
                    overwrite32 (bytes, fields[random() % fields.size()], hostileSizes[random() % std::size (hostileSizes)]);
                }
            }

            juce::AudioBuffer<float> buffer;
            double rate = 0.0;
            const bool read = bus::readImpulseResponse (bytes.data(), bytes.size(), buffer, rate);
            ASSERT_EQ (buffer.getNumChannels(), 2) << i;
            ASSERT_EQ (buffer.getNumSamples(), 4096) << i;
            bool finite = true, silent = true;
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 4096; ++s)
                {
                    finite = finite && std::isfinite (buffer.getSample (c, s));
                    silent = silent && buffer.getSample (c, s) == 0.0f;
                }
            if (read)
            {
                EXPECT_TRUE (finite) << i;
                EXPECT_TRUE (std::isfinite (rate) && rate > 0.0) << i << ": " << rate;
                ++outcomes.accepted;
            }
            else
            {
                EXPECT_TRUE (silent) << i;
                ++outcomes.rejected;
            }
            if (i == 0)
            {
                ASSERT_TRUE (read) << "the seed itself";
            }
        }
        EXPECT_GT (outcomes.accepted, 1);
        EXPECT_GT (outcomes.rejected, 0);
    }
}
} // namespace
} // namespace velmor::fuzz
