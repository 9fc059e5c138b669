/*
 * Runs the editor's periodic refresh. Each tick updates the level-match lamp, lets the processor
 * maintain its console link, and syncs the compare strip and options page. It then advances the
 * meter ballistics from the processor's atomic readings, steps the signature animation, mirrors
 * "character" onto its three keys, and repaints only the regions whose look changed. The meter and
 * scoreboard looks shown last are cached between ticks. shownMeteringValid marks that cache stale,
 * which forces those regions to repaint on the next tick they are visible.
 */
#include "velmor/bus/editor/velmor_bus_editor.h"

#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/kit/widgets/header_layout.h"

namespace busDesign = velmor::design::bus;
namespace ids = velmor::bus::ids;

void VelmorBusAudioProcessorEditor::timerCallback()
{
    auto& p = processorRef;
    lastTickRepaints.clearQuick();

    syncHelpState();

    levelMatchLamp.update (gainMatchButton, parameterValue (ids::gainMatch) > 0.5f, p.getGainMatchCount(),
                           p.didLastGainMatchSucceed(), p.wasLastGainMatchLimited(), clock());

    p.maintainConsole();
    compareStrip->refreshState();
    syncOptionsButtons();

    updateMeters();
    // preLinkCount is read after the meters are stepped, and getScoreboardCells uses it later in
    // this tick.
    preLinkCount = p.getMeterReadings().livePreCount.load();

    // The signature is driven by the louder of the two smoothed output peaks.
    const bool signatureMoved = signature.step (juce::jmax (meterState.outputPeak[0], meterState.outputPeak[1]), clock());

    // The parameter is rounded and clamped to 0..2, so a value of 1.6 lights the third key and
    // only that key.
    const int character = juce::jlimit (0, 2, juce::roundToInt (parameterValue (ids::character)));
    for (int k = 0; k < 3; ++k)
        characterButtons[(size_t) k].setToggleState (k == character, juce::dontSendNotification);

    repaintChangedAreas (signatureMoved);
}

void VelmorBusAudioProcessorEditor::updateMeters()
{
    const auto& r = processorRef.getMeterReadings();
    velmor::bus::stepMeterBallistics (meterState, { r.inputPeakLeft.load(), r.inputPeakRight.load() },
                                      { r.inputRmsLeft.load(), r.inputRmsRight.load() },
                                      { r.outputPeakLeft.load(), r.outputPeakRight.load() },
                                      { r.outputRmsLeft.load(), r.outputRmsRight.load() });
}

void VelmorBusAudioProcessorEditor::syncOptionsButtons()
{
    getOptionsPage()->syncButtons (interfaceSize, processorRef.getRealtimeQuality(), processorRef.getBounceQuality(),
                                juce::roundToInt (parameterValue (ids::breathe)));
}

void VelmorBusAudioProcessorEditor::repaintChangedAreas (bool signatureMoved)
{
    // Only what looks different is repainted: a meter whose segments
    // changed, the scoreboard when a text changed, the signature while it
    // breathes or when ALIVE changed its emphasis. The controls repaint
    // themselves; the meters and scoreboard keep being smoothed while the
    // options page hides them.
    if (! optionsShown)
    {
        // Looks are compared rather than raw levels, so a level change that keeps the same lit
        // segments causes no repaint.
        const std::array<velmor::bus::LedMeterLook, 2> meters {
            velmor::bus::getLedMeterLook (meterState.inputPeak, meterState.inputRms, meterState.inputHold),
            velmor::bus::getLedMeterLook (meterState.outputPeak, meterState.outputRms, meterState.outputHold)
        };
        const auto cells = getScoreboardCells();

        for (size_t m = 0; m < 2; ++m)
            if (! shownMeteringValid || meters[m] != shownMeters[m])
                repaintArea (getLayoutRect (m == 0 ? busDesign::inputMeter : busDesign::outputMeter));

        if (! shownMeteringValid || cells != shownCells)
            repaintArea (getLayoutRect (busDesign::scoreboard));

        shownMeters = meters;
        shownCells = cells;
        shownMeteringValid = true;
    }
    else
    {
        // While the page hides the metering, the cache is marked stale so that the first tick
        // after it closes repaints both meters and the scoreboard.
        shownMeteringValid = false;
    }

    const float emphasis = aliveButton.getToggleState() ? 1.0f : 0.0f;
    if (signatureMoved || emphasis != shownAliveEmphasis)
    {
        shownAliveEmphasis = emphasis;
        // The area is expanded by two pixels on every side around the header's signature
        // rectangle.
        repaintArea (velmor::getHeaderLayout (getWidth()).signatureArea().expanded (2));
    }
}

int VelmorBusAudioProcessorEditor::getMeterView() const
{
    return velmor::bus::meterViewFrom (parameterValue (ids::meterView));
}

std::array<velmor::bus::ScoreboardCell, 4> VelmorBusAudioProcessorEditor::getScoreboardCells() const
{
    return velmor::bus::makeScoreboardCells (getMeterView(), processorRef.getMeterReadings(), preLinkCount);
}
