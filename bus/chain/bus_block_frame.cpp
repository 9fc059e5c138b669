/*
 * Runs one host block of the mix bus: it opens the console block, lets the bypass helper choose
 * between processed and dry audio, and in the processing callback cuts the audio into chunks that
 * end where the chain's control blocks end. While dry, the second callback keeps the meters and
 * the gain match's time running. prepare must follow the chain's prepare, since it reads the
 * chain's rate, block size, channels and latency.
 */
#include "velmor/bus/chain/bus_block_frame.h"

#include "velmor/console/timing.h"

#include <algorithm>
#include <array>

namespace velmor::bus
{
void BusBlockFrame::prepare (const BusChain& chain, bool startProcessed)
{
    bypass.prepare (chain.getSampleRate(), chain.getPreparedBlockSize(), chain.getPreparedChannels(),
                    chain.getLatencySamples(), startProcessed);
}

void BusBlockFrame::process (juce::AudioBuffer<float>& buffer, bool bypassed, BusChain& chain,
                             const BusParameterSnapshot& parameters, console::AudioSide* audio) noexcept
{
    // Done first in every block, dry ones included, before any audio moves.
    chain.getGainMatch().applyResetRequest();

    juce::ScopedNoDenormals noDenormals;

    BusChainConsole console;
    console.audio = audio;
    console.now = console::timing::millisecondCounter();
    bool compareOriginal = false;

    if (audio != nullptr)
    {
        // The console's ORIGINAL compare sends the block down the same dry path as host bypass.
        const auto& block = audio->beginBlock (console.now);
        compareOriginal = block.original;
        console.uniqueBus = block.toneLinkValid;
    }

    bypass.process (
        buffer, ! bypassed && ! compareOriginal,
        [&] (juce::AudioBuffer<float>& view, bool heard) {
            console.heard = heard;
            processSubBlocks (view, chain, parameters, console);
        },
        [&] (juce::AudioBuffer<float>& view, int n) {
            chain.updateBypassedMeters (view, bypass.getDelayedDry(), n);
            chain.getGainMatch().keepTimeWhileDry (n, parameters.gainMatch);
        });

    if (audio != nullptr)
        audio->endBlock();
}

void BusBlockFrame::processSubBlocks (juce::AudioBuffer<float>& view, BusChain& chain, const BusParameterSnapshot& parameters,
                                      const BusChainConsole& console) noexcept
{
    const int n = view.getNumSamples();

    // Layouts other than stereo, and empty views, are left untouched.
    if (view.getNumChannels() != 2 || n < 1)
        return;

    const juce::dsp::AudioBlock<float> block (view);
    const auto& dry = bypass.getDelayedDry();

    // A split chunk reports the peaks of the whole chunk; unheard, the chain
    // leaves the meters to the frame.
    const bool gatherPeaks = console.heard && n > chain.getControlSamplesLeft();

    auto& readings = chain.getMeterReadings();
    std::array<std::atomic<float>*, 6> peaks { &readings.inputPeak, &readings.outputPeak,
                                               &readings.inputPeakLeft, &readings.inputPeakRight,
                                               &readings.outputPeakLeft, &readings.outputPeakRight };
    // Read after each chunk, these maxima cover the whole block when written back at the end.
    std::array<float, 6> largest {};

    for (int start = 0; start < n;)
    {
        // A chunk never crosses a control-block boundary; for example, with 300 samples left and a
        // 512-sample block, the chunks are 300 and 212.
        const int length = std::min (chain.getControlSamplesLeft(), n - start);
        chain.processMixBus (block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length)), start, dry,
                             parameters, console);

        if (gatherPeaks)
            for (size_t k = 0; k < peaks.size(); ++k)
                largest[k] = std::max (largest[k], peaks[k]->load());

        start += length;
    }

    // The block-wide peaks replace whatever the last chunk left in the readings.
    if (gatherPeaks)
        for (size_t k = 0; k < peaks.size(); ++k)
            peaks[k]->exchange (largest[k]);
}
} // namespace velmor::bus
