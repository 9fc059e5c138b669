/*
 * Gives the audio thread a view of its console one block at a time. beginBlock adopts the latest
 * membership, reads the compare status, and decides whether the last good status and tone are held
 * while a shared block is being replaced. readTone, telemetry and compare acknowledgement all go
 * through the membership adopted there. endBlock publishes that membership's generation. audioBusy
 * is true from beginBlock to endBlock.
 */
#include "velmor/console/audio_side.h"

#include "console_membership.h"
#include "tone_link.h"

namespace velmor::console
{
AudioSide::AudioSide (ConsoleMemberships& membershipsToUse, const ToneLink& toneToUse) noexcept
    : memberships (membershipsToUse),
      tone (toneToUse)
{
}

const AudioBlockConsole& AudioSide::beginBlock (std::uint32_t now) noexcept
{
    memberships.audioBusy.exchange (true);

    auto* latest = memberships.current.load();
    auto*& adopted = memberships.audioMembership;

    if (latest != adopted)
    {
        // The console left behind stops summing this instance's load now,
        // not when the old membership is freed.
        if (adopted != nullptr)
            adopted->telemetry.deactivate();

        // The membership changes only here, at the start of a block, so everything after this in
        // the block sees one membership.
        adopted = latest;
    }

    // Reset to defaults, so a block with no membership reports console 0 and is not usable.
    current = {};

    if (adopted == nullptr)
        return current;

    // Only a mix bus stamps its heartbeat here; channel strips stamp theirs in acknowledgeCompare.
    if (memberships.bus)
        adopted->compare.heartbeat (now);

    current.consoleId = adopted->consoleId;
    current.status = adopted->compare.getStatus();
    current.usable = adopted->isOk();

    blockStartMs = now;
    noticeReplacements (now);

    // A hold ends in three cases: the console differs from the last good one, the membership is
    // not usable, or more than replacedBlockHoldMs has passed since the replacement was noticed.
    if (holding && (lastGood.consoleId != current.consoleId || ! current.usable
                    || timing::ageMs (now, holdStartMs) > static_cast<std::uint32_t> (timing::replacedBlockHoldMs)))
        holding = false;

    // Requires exactly one mix bus in a nonzero console; busCount 0 or 2 makes the status invalid.
    statusValid = current.usable && current.consoleId != 0 && current.status.busCount == 1;

    if (! statusValid)
        endHoldOnceGood (false);
    else if (memberships.bus)
        endHoldOnceGood (true);

    if (! statusValid && holding)
        current.status = lastGood.status;

    current.original = current.usable && current.status.original;
    // Unlike statusValid, this uses the status after the held one has been substituted, so a held
    // status with one bus keeps tone reading on.
    current.toneLinkValid = current.usable && current.consoleId != 0 && current.status.busCount == 1;
    return current;
}

void AudioSide::noticeReplacements (std::uint32_t now) noexcept
{
    // Both counts grow before the new blocks can be found, so whoever found
    // one sees its move counted here.
    const auto replacements = memberships.blockReplacements.load() + tone.getRenewalCount();

    if (replacementsKnown && replacements == replacementsSeen)
        return;

    // The first call only records the baseline count. Later, a changed count starts a hold only if
    // a good status was seen before.
    holding = replacementsKnown && lastGood.valid;
    holdStartMs = now;
    replacementsSeen = replacements;
    replacementsKnown = true;
}

void AudioSide::endHoldOnceGood (bool good) noexcept
{
    if (good)
    {
        holding = false;
        lastGood.valid = true;
        lastGood.consoleId = current.consoleId;
        lastGood.status = current.status;
    }
    else if (! holding)
    {
        // The console itself lost its mix bus: nothing to hold on to.
        lastGood.valid = false;
    }
}

void AudioSide::endBlock() noexcept
{
    if (const auto* adopted = memberships.audioMembership)
        memberships.audioGeneration.exchange (adopted->generation);

    memberships.audioBusy.exchange (false);
}

ToneValues AudioSide::readTone() noexcept
{
    if (! current.toneLinkValid)
        return {};

    ToneValues values;
    const bool found = tone.readOne (current.consoleId, values);

    // The tone block may have been replaced since the block began.
    if (! found)
        noticeReplacements (blockStartMs);

    const bool good = statusValid && found;

    if (good)
        lastGood.tone = values;

    endHoldOnceGood (good);
    // While holding, a tone that was not found is replaced by the last good tone. Otherwise the
    // values are returned as readOne left them.
    return found || ! holding ? values : lastGood.tone;
}

void AudioSide::publishTelemetry (bool active, float load, std::uint32_t now) noexcept
{
    if (auto* adopted = memberships.audioMembership)
        adopted->telemetry.publish (active, load, now);
}

void AudioSide::deactivateTelemetry() noexcept
{
    if (auto* adopted = memberships.audioMembership)
        adopted->telemetry.deactivate();
}

TelemetryReading AudioSide::readTelemetry (std::uint32_t now) const noexcept
{
    if (const auto* adopted = memberships.audioMembership)
        return adopted->telemetry.read (now);

    return {};
}

void AudioSide::acknowledgeCompare (bool crossfadeSettled, std::uint32_t now) noexcept
{
    auto* adopted = memberships.audioMembership;

    // Only channel strips that still hold an entry acknowledge; a mix bus returns here.
    if (adopted == nullptr || memberships.bus || ! adopted->compare.hasEntry())
        return;

    const auto state = ! crossfadeSettled ? compareState::switching
                     : current.original   ? compareState::original
                                          : compareState::processed;
    adopted->compare.writeState (state);
    adopted->compare.heartbeat (now);
}

void AudioSide::releaseEntries() noexcept
{
    auto* adopted = memberships.audioMembership;

    if (adopted == nullptr)
        return;

    adopted->telemetry.deactivate();

    // A channel strip leaves its entry in switching, so a mix bus does not count it as settled.
    if (! memberships.bus)
        adopted->compare.writeState (compareState::switching);
}

const ConsoleMembership* AudioSide::adoptedMembership() const noexcept
{
    return memberships.audioMembership;
}
} // namespace velmor::console
