/*
 * Builds reproducible test inputs and block splits from a seed, drives a DSP model block by block,
 * and measures the output. irregularBlockSizes and processInBlocks work together: the sizes sum to
 * the signal length, so processInBlocks covers every sample once.
 */
#include "support/a2_fast_fixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace nam::test
{
std::vector<float> a2TestSignal (int length, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    std::vector<float> signal (static_cast<size_t> (length));
    for (int t = 0; t < length; ++t)
    {
        // With phase = 2πt, the two sines run at 0.013 and 0.0011 cycles per sample. Their peaks
        // of 0.3 and 0.2 plus noise up to 0.3 bound the signal by 0.8.
        const double phase = 2.0 * std::numbers::pi * t;
        signal[static_cast<size_t> (t)] = noise (rng) + static_cast<float> (0.3 * std::sin (phase * 0.013) + 0.2 * std::sin (phase * 0.0011));
    }
    return signal;
}

std::vector<int> irregularBlockSizes (int total, int maxBlock, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> any (1, maxBlock);
    const std::vector<int> awkward { 1, 7, 8, 9, 23, 24, 25, 31, 33, 63, 65, 3, 2 };

    std::vector<int> sizes;
    int done = 0;
    for (int i = 0; done < total; ++i)
    {
        // Every third block (i = 0, 3, 6, …) takes the next awkward size in turn; the rest are
        // random in [1, maxBlock].
        int n = i % 3 == 0 ? awkward[static_cast<size_t> (i / 3) % awkward.size()] : any (rng);
        // Clamping to total - done makes the last block end exactly at total: with total 10, a
        // drawn 9 after one sample becomes 9, then stops.
        n = std::min ({ n, maxBlock, total - done });
        sizes.push_back (n);
        done += n;
    }
    return sizes;
}

std::vector<float> processInBlocks (DSP& model, const std::vector<float>& input, const std::vector<int>& blockSizes)
{
    std::vector<float> output (input.size());
    std::vector<float> in, out;
    size_t position = 0;
    for (int n : blockSizes)
    {
        // The sizes must sum to at most input.size(), or this reads past the end.
        in.assign (input.begin() + static_cast<long> (position), input.begin() + static_cast<long> (position) + n);
        out.assign (static_cast<size_t> (n), 0.0f);
        float* inputs[] = { in.data() };
        float* outputs[] = { out.data() };
        model.process (inputs, outputs, n);
        std::copy (out.begin(), out.end(), output.begin() + static_cast<long> (position));
        position += static_cast<size_t> (n);
    }
    return output;
}

double rms (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float x : signal)
        sum += static_cast<double> (x) * x;
    return signal.empty() ? 0.0 : std::sqrt (sum / static_cast<double> (signal.size()));
}

double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    // Only the shorter length is compared.
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - b[i]));
    return worst;
}
} // namespace nam::test
