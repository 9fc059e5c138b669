/*
 * Turns the processor's measuring flag and result counter into a level-match key's caption and
 * lamp, and paints that key. update() keeps the last counter and a hold deadline between calls, so
 * it should be called repeatedly. It stores the lamp as the key's "matchLamp" property, which
 * drawLevelMatchButton reads back.
 */
#include "kit/level_match_lamp.h"

#include "kit/service_painters.h"

#include <cmath>

namespace velmor
{
void LevelMatchLamp::update (juce::Button& key, bool measuring, int resultCounter, bool resultOk)
{
    update (key, measuring, resultCounter, resultOk, juce::Time::getMillisecondCounterHiRes());
}

void LevelMatchLamp::update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, double nowMs)
{
    // Only a change of the counter marks a new result; repeated calls with the same counter never
    // restart the 2.2 s hold.
    if (resultCounter != lastResultCounter)
    {
        lastResultCounter = resultCounter;
        holdUntilMs = nowMs + resultHoldMs;
        lastResultOk = resultOk;
    }

    juce::String caption;
    bool lamp = false;

    if (measuring)
    {
        caption = "MATCHING";
        // The lamp toggles every 350 ms: at nowMs 700 the floor is 2 (lit), at 1050 it is 3
        // (dark).
        lamp = ((long long) std::floor (nowMs / blinkHalfPeriodMs)) % 2 == 0;
    }
    else if (nowMs < holdUntilMs)
    {
        caption = lastResultOk ? "DONE" : "NO SIGNAL";
        lamp = lastResultOk;
    }
    else
    {
        caption = "LEVEL MATCH";
    }

    const bool currentLamp = (bool) key.getProperties().getWithDefault (matchLampProperty, false);

    // Setting and repainting only on a change keeps repeated calls from repainting a steady key.
    if (key.getButtonText() != caption || currentLamp != lamp)
    {
        key.setButtonText (caption);
        key.getProperties().set (matchLampProperty, lamp);
        key.repaint();
    }
}

void drawLevelMatchButton (juce::Graphics& g, juce::Button& key, const juce::Image& face, bool highlighted, bool down)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) key.getWidth(), (float) key.getHeight());

    if (face.isValid())
        g.drawImage (face, bounds, juce::RectanglePlacement::stretchToFit);

    // A held-down key lights its lamp even when "matchLamp" is off.
    const bool lit = (bool) key.getProperties().getWithDefault (matchLampProperty, false) || down;
    drawServiceLamp (g, bounds, lit, highlighted, { 0.0163f * bounds.getWidth(), 0.0035f * bounds.getHeight() });
    drawEngravedText (g, bounds, key.getButtonText());
}
} // namespace velmor
