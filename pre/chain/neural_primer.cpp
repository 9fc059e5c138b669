#include "velmor/pre/chain/neural_primer.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void NeuralPrimer::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxChunk = std::max (1, static_cast<int> (spec.maximumBlockSize));
    historyLength = std::max (1, static_cast<int> (std::ceil (spec.sampleRate * historySeconds)));
    // The backlog never exceeds the history plus one block.
    history.setSize (2, historyLength + 2 * maxChunk);
    history.clear();
    work.setSize (2, maxChunk);
    work.clear();
    writePos = 0;
    backlog = 0;
    circuit.reset();
    dc = {};
}

void NeuralPrimer::record (const juce::AudioBuffer<float>& input, int channels) noexcept
{
    const int ring = history.getNumSamples();
    const int n = std::min (input.getNumSamples(), ring);
    const bool silent = input.hasBeenCleared();

    for (int done = 0; done < n;)
    {
        const int piece = std::min (n - done, ring - writePos);
        for (int c = 0; c < 2; ++c)
        {
            float* destination = history.getWritePointer (c, writePos);
            if (silent || c >= channels || c >= input.getNumChannels())
                std::fill (destination, destination + piece, 0.0f);
            else
                std::copy_n (input.getReadPointer (c, done), piece, destination);
        }
        writePos = (writePos + piece) % ring;
        done += piece;
    }

    if (circuit.has_value())
        backlog = std::min (backlog + n, ring);
}

void NeuralPrimer::start (Circuit which) noexcept
{
    circuit = which;
    // The history as it stands before this block is recorded.
    backlog = historyLength;
    dc = {};
}

bool NeuralPrimer::feed (runner::NamQualitySlots& runner, const NeuralShaping& shaping, int channels, int blockLength,
                         int quality, bool prime) noexcept
{
    if (! circuit.has_value() || backlog <= 0)
        return true;

    const int ring = history.getNumSamples();
    // Each block the model hears its live samples and half as many again of
    // the backlog, at least one sample more than the block (so even blocks of
    // one sample catch up).
    const int burst = std::max (1, blockLength) + std::max (1, blockLength / 2);
    int budget = prime ? backlog : std::min (backlog, burst);
    int readPos = ((writePos - backlog) % ring + ring) % ring;
    const int ch = std::clamp (channels, 1, 2);

    while (budget > 0)
    {
        const int chunk = std::min ({ budget, maxChunk, ring - readPos });
        // Never larger than the allocation made in prepare, so this reuses it.
        work.setSize (2, chunk, false, false, true);
        for (int c = 0; c < ch; ++c)
            work.copyFrom (c, 0, history, c, readPos, chunk);

        shaping.driveInput (work, ch);
        if (! runner.process (work, ch, quality, prime))
        {
            circuit.reset();
            return false;
        }
        shaping.finishOutput (work, ch, dc);

        readPos = (readPos + chunk) % ring;
        backlog -= chunk;
        budget -= chunk;
    }
    return true;
}
} // namespace velmor::pre
