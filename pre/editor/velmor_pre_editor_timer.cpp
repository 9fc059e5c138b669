/*
 * Runs the editor's periodic tick, which reads processor state, pushes it into the controls and
 * repaints only what changed. The steps run in this order: help state and level-match lamp,
 * console upkeep and status line, option buttons, circuit selection and fade, availability, low
 * cut, slope and mix-link toggles, meter ballistics and the signature, then targeted repaints.
 * updateCircuits maintains previousCircuit and circuitFade, which the painted cross-fade reads.
 * repaintDesignArea maps design-space rectangles onto the scaled editor.
 */
#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/design/help_texts.h"
#include "console_status_text.h"
#include "pre_look_and_feel.h"
#include "velmor/pre/processor/pre_parameters.h"

namespace d = velmor::design;
namespace ids = velmor::pre::ids;

namespace
{
// The frequencies of the legacy "lowcut" choice; 0 means none.
constexpr float legacyLowCutHz[] = { 50, 30, 40, 50, 60, 70, 80, 100, 120, 160, 220, 300, 400 };


// The number of lit LEDs of a meter column (the meter spans -54 to 0 dB in
// 22 steps).
int meterSteps (float level)
{
    // Uses the same mapping as drawLedMeter, so this count changes exactly when the painted meter
    // would change.
    const float db = juce::jmax (-100.0f, 20.0f * std::log10 (juce::jmax (level, 0.000001f)));
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * 22.0f);
}
} // namespace

void VelmorPreAudioProcessorEditor::timerCallback()
{
    auto& p = processorRef;
    lastTickRepaints.clearQuick();

    syncHelpState();

    const auto readings = p.getMeterReadings();
    levelMatchLamp.update (gainMatchButton, p.getParameterValue (ids::gainMatch) > 0.5f, readings.gainMatchCount,
                           readings.gainMatchSucceeded, readings.gainMatchLimited, clock());

    p.maintainConsole();
    updateConsoleStatus();
    syncOptionsButtons();

    const double now = clock();
    bool descriptorChanged = false;
    updateCircuits (now, descriptorChanged);
    updateCircuitAvailability();
    updateLowCut();

    // The rounded slope is clamped to 0..2, and exactly one of the three buttons is lit.
    const int slope = juce::jlimit (0, 2, juce::roundToInt (p.getParameterValue (ids::lowCutSlope)));
    for (int k = 0; k < 3; ++k)
        slopeButtons[(size_t) k].setToggleState (k == slope, juce::dontSendNotification);

    // Linked only counts while a console is joined (nonzero id).
    const bool linked = p.getCurrentConsoleId() != 0 && p.isMixLinkActive();
    mixLinkButton.setToggleState (linked, juce::dontSendNotification);
    // The text is written only when it differs.
    if (mixLinkButton.getButtonText() != "DOD UDUV")
        mixLinkButton.setButtonText ("DOD UDUV");

    // Peak hold with decay: each tick keeps the new peak or 90 % of the previous value, whichever
    // is larger. For example, 1.0 followed by silence shows 0.9, then 0.81, about 0.92 dB lower
    // per tick.
    meterLevels[0] = juce::jmax (readings.inputPeak, meterLevels[0] * 0.9f);
    meterLevels[1] = juce::jmax (readings.outputPeak, meterLevels[1] * 0.9f);
    const bool animating = signature.step (juce::jmax (meterLevels[0], meterLevels[1]), now);

    // Only what looks different is repainted: a meter whose lit LEDs changed,
    // the signature while it breathes or when ALIVE changed its emphasis, the
    // circuit display while it fades. The controls repaint themselves.
    if (optionsShown)
        shownMeterSteps = { -1, -1 };
    else
    {
        const std::array<d::Rect, 2> housings { d::pre::inputMeterHousing, d::pre::outputMeterHousing };
        for (size_t m = 0; m < 2; ++m)
        {
            const int steps = meterSteps (meterLevels[m]);
            if (steps != shownMeterSteps[m])
            {
                shownMeterSteps[m] = steps;
                repaintDesignArea (housings[m].x, housings[m].y, housings[m].w, housings[m].h);
            }
        }
    }

    const float alive = p.getParameterValue (ids::alive);
    if (animating || alive != shownAlive)
    {
        shownAlive = alive;
        // A fixed design-space rectangle for the signature.
        repaintDesignArea (34, 17, 76, 74);
    }

    if (descriptorChanged && ! optionsShown)
        repaintDesignArea (d::pre::circuitDescriptor.x, d::pre::circuitDescriptor.y, d::pre::circuitDescriptor.w,
                           d::pre::circuitDescriptor.h);
}

void VelmorPreAudioProcessorEditor::repaintDesignArea (float x, float y, float w, float h)
{
    const float s = juce::jmin ((float) getHeight() / d::designHeight, (float) getWidth() / d::designWidth);
    // The area grows by 2 px on each side after scaling and is rounded outward to cover
    // antialiased edges. For example, x 10 and w 20 at s 1.5 become 13 and 34.
    const auto area = juce::Rectangle<float> (x * s - 2.0f, y * s - 2.0f, juce::jmax (0.0f, w * s + 4.0f),
                                              juce::jmax (0.0f, h * s + 4.0f))
                          .getSmallestIntegerContainer();
    repaintArea (area);
}

void VelmorPreAudioProcessorEditor::updateConsoleStatus()
{
    auto& connection = processorRef.getConnection();

    // The connection's mutex is taken inside each call and released before
    // the name lookup takes the directory lock.
    const auto status = connection.getCompareStatus();
    const auto consoleId = connection.getConsoleId();
    // Without a console (id 0), the status counts as available.
    const bool available = consoleId == 0 || connection.isConsoleAvailable();

    // While the directory lock is busy the name last read stands in; with
    // none read yet the line keeps what it shows.
    bool nameUnknown = false;
    // The callback records whether the name cache had an entry for the id.
    const auto text = velmor::pre::chooseConsoleStatusText (consoleId, available, status, [this, &nameUnknown] (std::uint64_t id) {
        const auto name = consoleNames.find (id);
        nameUnknown = ! name.has_value();
        return name.value_or (juce::String());
    });

    // Without a known name, the label keeps its current text.
    if (! nameUnknown && statusLabel.getText() != text)
        statusLabel.setText (text, juce::dontSendNotification);
}

void VelmorPreAudioProcessorEditor::updateCircuits (double now, bool& descriptorChanged)
{
    const auto m = velmor::circuitOfChoice (juce::roundToInt (processorRef.getParameterValue (ids::model)));

    // On a change the fade restarts from 0 with the outgoing circuit kept as previousCircuit. A
    // change during a fade replaces the name that was fading out.
    if (m != currentCircuit)
    {
        previousCircuit = currentCircuit;
        currentCircuit = m;
        circuitChangeMs = now;
        circuitFade = 0.0f;
        descriptorChanged = true;
    }

    if (circuitFade < 1.0f)
    {
        // Progress is elapsed time over circuitFadeMs, clamped to 0..1. descriptorChanged stays
        // true through the tick that reaches 1, which gives the final frame its repaint.
        circuitFade = (float) juce::jlimit (0.0, 1.0, (now - circuitChangeMs) / circuitFadeMs);
        descriptorChanged = true;
    }

    // Only the selected circuit's key is lit.
    for (const auto& row : velmor::circuits)
        circuitKey (row.circuit).setToggleState (row.circuit == m, juce::dontSendNotification);
}

void VelmorPreAudioProcessorEditor::updateCircuitAvailability()
{
    for (const auto& row : velmor::circuits)
    {
        const auto problem = commands->circuitProblem (row.circuit);
        const bool unavailable = problem.isNotEmpty();
        auto& key = circuitKey (row.circuit);
        auto& shown = circuitUnavailable[velmor::circuitSlot (row.circuit)];
        const auto notice = unavailable ? key.getButtonText() + " is unavailable: " + problem : juce::String();

        // Keys whose state and notice are unchanged are skipped, so repaints happen only on a
        // change.
        if (unavailable == shown && key.getProperties()[velmor::helpNoticeProperty].toString() == notice)
            continue;

        shown = unavailable;
        key.getProperties().set (VelmorLookAndFeel::unavailableProperty, unavailable);
        key.getProperties().set (velmor::helpNoticeProperty, notice);
        key.repaint();

        // The current circuit's display switches between its descriptor and "UNAVAILABLE", so it
        // is repainted too.
        if (row.circuit == currentCircuit)
            repaintDesignArea (d::pre::circuitDescriptor.x, d::pre::circuitDescriptor.y, d::pre::circuitDescriptor.w,
                               d::pre::circuitDescriptor.h);
    }
}

void VelmorPreAudioProcessorEditor::updateLowCut()
{
    auto& p = processorRef;
    // The index is clamped to 0..12 to fit the 13-entry table.
    const int legacy = juce::jlimit (0, 12, juce::roundToInt (p.getParameterValue (ids::lowCut)));
    bool lit = p.getParameterValue (ids::lowCutEnabled) > 0.5f;

    // With lowCutEnabled off but a nonzero legacy choice, the switch is shown lit. For example, a
    // legacy choice of 6 shows 80 Hz.
    if (! lit && legacy >= 1)
    {
        // The slider shows the legacy frequency; its attachment writes nothing.
        lowCutSlider.setValue (legacyLowCutHz[legacy], juce::dontSendNotification);
        lit = true;
    }

    lowCutButton.setToggleState (lit, juce::dontSendNotification);
    const juce::String caption (lit ? "ON" : "OFF");
    // The caption and the repaint change only when the state flips.
    if (lowCutButton.getButtonText() != caption)
    {
        lowCutButton.setButtonText (caption);
        lowCutButton.repaint();
    }
}
