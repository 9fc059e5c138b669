#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor::bus::test
{
// Deterministic uniform and roughly Gaussian noise (sum of four uniforms).
class Noise
{
public:
    explicit Noise (std::uint64_t seed = 0x9e3779b97f4a7c15ull) : state (seed | 1) {}

    float uniform() noexcept // -1..1
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<float> (static_cast<double> (state >> 11) * (2.0 / 9007199254740992.0) - 1.0);
    }

    float gaussian() noexcept
    {
        return (uniform() + uniform() + uniform() + uniform()) * 0.8660254f; // unit variance
    }

private:
    std::uint64_t state;
};

// One period-aligned table of a sine, so long test signals are built by
// copying instead of calling sin per sample. The table spans a whole number
// of cycles of the frequency at the rate.
class SineTable
{
public:
    SineTable (double frequency, double sampleRate, int tableLength)
    {
        table.resize (static_cast<size_t> (tableLength));
        for (int i = 0; i < tableLength; ++i)
            table[static_cast<size_t> (i)] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    }

    // Writes n samples of amplitude * sine, continuing the phase from position.
    void render (float* out, int n, float amplitude, std::int64_t& position) const noexcept
    {
        const auto length = static_cast<std::int64_t> (table.size());
        for (int i = 0; i < n; ++i)
        {
            out[i] = amplitude * table[static_cast<size_t> (position % length)];
            ++position;
        }
    }

private:
    std::vector<float> table;
};

// Bytes of a RIFF WAVE file with IEEE-float 32-bit samples (format 3).
inline std::vector<char> makeFloatWav (const juce::AudioBuffer<float>& audio, std::uint32_t sampleRate)
{
    const auto channels = static_cast<std::uint16_t> (audio.getNumChannels());
    const auto frames = static_cast<std::uint32_t> (audio.getNumSamples());
    const std::uint32_t dataBytes = frames * channels * 4u;

    std::vector<char> bytes (44u + dataBytes);
    size_t position = 0;
    auto put = [&bytes, &position] (const void* p, size_t n)
    {
        std::memcpy (bytes.data() + position, p, n);
        position += n;
    };
    auto put32 = [&put] (std::uint32_t v) { put (&v, 4); };
    auto put16 = [&put] (std::uint16_t v) { put (&v, 2); };

    put ("RIFF", 4);
    put32 (36u + dataBytes);
    put ("WAVE", 4);
    put ("fmt ", 4);
    put32 (16u);
    put16 (3u);
    put16 (channels);
    put32 (sampleRate);
    put32 (sampleRate * channels * 4u);
    put16 (static_cast<std::uint16_t> (channels * 4u));
    put16 (32u);
    put ("data", 4);
    put32 (dataBytes);

    for (std::uint32_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const float v = audio.getSample (ch, static_cast<int> (i));
            put (&v, 4);
        }

    return bytes;
}
} // namespace velmor::bus::test
