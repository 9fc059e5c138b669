// Cost of the mix-bus DSP components on stereo audio at 48 kHz in blocks of
// 512: "cpu_ms_per_audio_s" is the CPU time one second of audio takes, and the
// whole-set benchmark reports the share of it spent in the impulse-response
// convolution stage.

#include "velmor/bus/bus_meter_readings.h"
#include "velmor/bus/character_section.h"
#include "velmor/bus/glue_compressor.h"
#include "velmor/bus/impulse_response_stage.h"
#include "velmor/bus/output_stage.h"
#include "velmor/common/gain_match.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
using namespace velmor::bus;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::dsp::ProcessSpec spec { sampleRate, blockSize, 2 };

// Advances the caller's linear congruential state and maps its top 24 bits to [-1, 1): state >> 8
// is below 2^24, dividing by 8388608 (2^23) gives [0, 2), and subtracting 1 centres it. A given
// seed always repeats the same sequence.
float noiseSample (std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
}

// A stereo float WAV of 4096 frames at 96 kHz: a decaying noise response of
// the size the embedded master-chain response has.
std::vector<char> makeResponseWav()
{
    // The header is 44 bytes: a RIFF chunk holding one fmt chunk and one data chunk of 4096 x 2 x
    // 4 = 32768 bytes.
    constexpr std::uint32_t frames = 4096, channels = 2, rate = 96000, dataBytes = frames * channels * 4;
    std::vector<char> bytes (44 + dataBytes);
    auto put32 = [&bytes] (size_t at, std::uint32_t v) { std::memcpy (bytes.data() + at, &v, 4); };
    auto put16 = [&bytes] (size_t at, std::uint16_t v) { std::memcpy (bytes.data() + at, &v, 2); };
    std::memcpy (bytes.data(), "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the samples.
    put32 (4, 36 + dataBytes);
    std::memcpy (bytes.data() + 8, "WAVEfmt ", 8);
    put32 (16, 16);
    // Format code 3 is IEEE float in WAV; at 32 bits per sample, the byte rate is 96000 x 2 x 4 =
    // 768000 and the block align is 8.
    put16 (20, 3);
    put16 (22, channels);
    put32 (24, rate);
    put32 (28, rate * channels * 4);
    put16 (32, channels * 4);
    put16 (34, 32);
    std::memcpy (bytes.data() + 36, "data", 4);
    put32 (40, dataBytes);

    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < frames * channels; ++i)
    {
        // i / channels is integer division, so both samples of a frame share one envelope value;
        // the envelope falls to about 0.37 by frame 600 and about 0.001 by frame 4095.
        const float v = noiseSample (state) * std::exp (-static_cast<float> (i / channels) / 600.0f);
        std::memcpy (bytes.data() + 44 + 4 * i, &v, 4);
    }
    return bytes;
}

struct Programme
{
    juce::AudioBuffer<float> source { 2, 48000 };
    juce::AudioBuffer<float> block { 2, blockSize };
    int position = 0;

    // Fills the source once: noise at 0.3 plus a 0.2 sine stepping 0.05 rad per sample, about 382
    // Hz at 48 kHz. The fixed seed makes every Programme identical.
    Programme()
    {
        std::uint32_t state = 777;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.3f * noiseSample (state) + 0.2f * static_cast<float> (std::sin (0.05 * i)));
    }

    juce::dsp::AudioBlock<float> next()
    {
        // Wraps before a block would overrun: after 93 blocks the position is 47616, and 47616 +
        // 512 exceeds 48000, so the last 384 source samples are never played.
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;
        // The returned block points into the member buffer, so it is valid only until the next
        // call, and processing it in place changes block itself.
        return juce::dsp::AudioBlock<float> (block);
    }
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

// CPU time of the benchmark loop per second of audio processed, measured on
// the benchmark's own thread so other load on the machine does not count.
class AudioCost
{
public:
    explicit AudioCost (benchmark::State& s) : state (s), start (threadCpuSeconds()) {}

    // Runs when the benchmark function returns, so the CPU time covers the loop and whatever
    // follows it. Each iteration is 512 / 48000 s of audio: 1000 iterations make 10.67 s, and 0.1
    // s of CPU then gives 9.375 ms per audio second, or 106.7 x realtime.
    ~AudioCost()
    {
        const double cpu = threadCpuSeconds() - start;
        const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
        state.counters["cpu_ms_per_audio_s"] = 1000.0 * cpu / audioSeconds;
        state.counters["x_realtime"] = audioSeconds / cpu;
    }

    double elapsed() const { return threadCpuSeconds() - start; }

private:
    benchmark::State& state;
    double start;
};

// Built once on first use; every benchmark gets the same bytes.
const std::vector<char>& responseWav()
{
    static const auto wav = makeResponseWav();
    return wav;
}

void BM_WholeSet (benchmark::State& state)
{
    BusMeterReadings readings;
    ImpulseResponseStage impulse;
    CharacterSection character;
    GlueCompressor glue;
    OutputStage output (readings);
    velmor::GainMatch match;
    Programme programme;

    const auto& wav = responseWav();
    impulse.prepare (spec, wav.data(), wav.size());
    character.prepare (spec);
    character.getBreatheGain().setDepth (CharacterSection::breatheDepthFor (1.0f));
    character.getBreatheGain().setSagTarget (0.3f);
    glue.prepare (spec, 0.6f);
    output.prepare (spec, 0.0f);
    match.prepare (spec, -12.0f, 12.0f);

    double impulseSeconds = 0.0;
    AudioCost cost (state);

    // The stages run in place on the same view in a fixed order, each one seeing the previous
    // one's output.
    for (auto _ : state)
    {
        auto view = programme.next();
        const double before = threadCpuSeconds();
        impulse.process (juce::dsp::ProcessContextReplacing<float> (view), 0.6f);
        impulseSeconds += threadCpuSeconds() - before;

        character.process (juce::dsp::ProcessContextReplacing<float> (view), { 0.6f, 0.5f, 1.0f });
        glue.process (juce::dsp::ProcessContextReplacing<float> (view), { 0.5f, 1.0f, true, 100.0f }, readings);
        // The energy goes to the gain match, which measures programme.block; view wraps that
        // buffer, so the match sees the fully processed block.
        const double energy = output.processOutputStage (view, blockSize, 0.0f, 1.0, { 0.5, 0.5 }, 0.5f, { 0.5f, 0.5f });
        match.arm (false);
        match.measureAgainst (programme.block, 0, blockSize, 2, energy, 0.0f);
        // Reading one output sample keeps the processing from being optimised away.
        benchmark::DoNotOptimize (view.getChannelPointer (0)[0]);
    }

    // Uses elapsed() because the destructor's counters are not written until cost goes out of
    // scope after this line.
    state.counters["convolution_share_pct"] = 100.0 * impulseSeconds / cost.elapsed();
}

void BM_ImpulseResponseConvolution (benchmark::State& state)
{
    ImpulseResponseStage impulse;
    Programme programme;
    const auto& wav = responseWav();
    impulse.prepare (spec, wav.data(), wav.size());

    AudioCost cost (state);

    for (auto _ : state)
    {
        auto view = programme.next();
        impulse.process (juce::dsp::ProcessContextReplacing<float> (view), 0.6f);
        benchmark::DoNotOptimize (view.getChannelPointer (0)[0]);
    }
}

void BM_CharacterSection (benchmark::State& state)
{
    CharacterSection character;
    Programme programme;
    character.prepare (spec);
    // Argument 0 or 1 sets the breathe gain's depth to 0 or 0.1, giving the two runs registered
    // below.
    character.getBreatheGain().setDepth (state.range (0) ? 0.1f : 0.0f);

    AudioCost cost (state);

    for (auto _ : state)
    {
        auto view = programme.next();
        character.process (juce::dsp::ProcessContextReplacing<float> (view), { 0.6f, 0.5f, 1.0f });
        benchmark::DoNotOptimize (view.getChannelPointer (0)[0]);
    }
}

void BM_GlueCompressor (benchmark::State& state)
{
    BusMeterReadings readings;
    GlueCompressor glue;
    Programme programme;
    glue.prepare (spec, 0.6f);

    AudioCost cost (state);

    for (auto _ : state)
    {
        auto view = programme.next();
        glue.process (juce::dsp::ProcessContextReplacing<float> (view), { 0.5f, 1.0f, true, 100.0f }, readings);
        benchmark::DoNotOptimize (view.getChannelPointer (0)[0]);
    }
}

void BM_OutputStage (benchmark::State& state)
{
    BusMeterReadings readings;
    OutputStage output (readings);
    Programme programme;
    output.prepare (spec, -1.0f);

    AudioCost cost (state);

    for (auto _ : state)
    {
        auto view = programme.next();
        // Passing the stage's return value through DoNotOptimize keeps its work from being
        // dropped.
        benchmark::DoNotOptimize (output.processOutputStage (view, blockSize, -1.0f, 1.0, { 0.5, 0.5 }, 0.5f, { 0.5f, 0.5f }));
    }
}
} // namespace

BENCHMARK (BM_WholeSet);
BENCHMARK (BM_ImpulseResponseConvolution);
BENCHMARK (BM_CharacterSection)->Arg (0)->Arg (1)->ArgName ("breathe");
BENCHMARK (BM_GlueCompressor);
BENCHMARK (BM_OutputStage);

BENCHMARK_MAIN();
