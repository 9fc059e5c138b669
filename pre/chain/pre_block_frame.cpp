/*
 * Runs one host block through the bypass crossfade. It reads the console's compare and tone state
 * and decides whether processed output is wanted. It then gives the crossfade two callbacks: one
 * runs the chain, and one keeps gain match's meters and timeout going while the chain is dry.
 * Afterwards it acknowledges the settled compare state to the console.
 */
#include "velmor/pre/chain/pre_block_frame.h"

#include "velmor/console/timing.h"

namespace velmor::pre
{
void PreBlockFrame::prepare (const PreChain& chain, bool startProcessed)
{
    bypass.prepare (chain.getSampleRate(), chain.getPreparedBlockSize(), chain.getPreparedChannels(),
                    chain.getLatencySamples(), startProcessed);
}

void PreBlockFrame::process (juce::AudioBuffer<float>& buffer, bool bypassed, PreChain& chain, const PreParameterSnapshot& snapshot,
                             console::AudioSide* audio, MixLinkSlot* mixLink) noexcept
{
    // A pending gain-match reset is applied before anything in this block measures.
    chain.getGainMatch().applyResetRequest();

    juce::ScopedNoDenormals noDenormals;

    ChainConsole console;
    console.audio = audio;
    // One timestamp serves both beginBlock and acknowledgeCompare for this block.
    console.now = console::timing::millisecondCounter();
    bool dryCompare = false;
    std::uint64_t consoleId = 0;

    if (audio != nullptr)
    {
        const auto& block = audio->beginBlock (console.now);
        consoleId = block.consoleId;
        dryCompare = block.original;
        console.toneLinkValid = block.toneLinkValid;
        const auto tone = audio->readTone();
        console.preDriveDb = tone.preDriveDb;
        console.aliveAmount = tone.aliveAmount;
    }

    // Dod Uduv follows the membership this block adopted, not the last block's.
    PreParameterSnapshot parameters = snapshot;
    if (mixLink != nullptr)
        parameters.linked = mixLink->linkInConsole (consoleId);

    const bool wantProcessed = ! bypassed && ! dryCompare;
    // Telemetry is switched off and publishing withheld whenever the strip is not processing or
    // the tone link is invalid.
    if (audio != nullptr && (! wantProcessed || ! console.toneLinkValid))
        audio->deactivateTelemetry();
    console.publish = wantProcessed && console.toneLinkValid;

    bypass.process (
        buffer, wantProcessed,
        [&] (juce::AudioBuffer<float>& view, bool heard) {
            console.heard = heard;
            chain.process (view, parameters, console);
        },
        [&] (juce::AudioBuffer<float>& view, int n) {
            chain.getGainMatch().measureWhileDry (view, bypass.getDelayedDry(), n, parameters.gainMatch);
        });

    const bool settled = bypass.isSettled();

    if (audio != nullptr)
    {
        audio->acknowledgeCompare (settled, console.now);
        audio->endBlock();
    }
}
} // namespace velmor::pre
