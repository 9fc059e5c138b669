/*
 * Sets a level-match key's caption and lamp from the measuring flag and a result counter, and
 * keeps each new result on show for resultHoldMs. update stores the lamp and limit state as
 * properties on the key, and drawLevelMatchButton reads them to paint the face, lamp and caption.
 */
#include "velmor/kit/widgets/level_match_lamp.h"

#include "velmor/kit/widgets/service_painters.h"

#include <cmath>

namespace velmor
{
void LevelMatchLamp::update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, bool resultLimited)
{
    update (key, measuring, resultCounter, resultOk, resultLimited, juce::Time::getMillisecondCounterHiRes());
}

void LevelMatchLamp::update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, bool resultLimited,
                             double nowMs)
{
    // Any change in the counter marks a fresh result, whatever its value. A limit is kept only for
    // a successful result.
    if (resultCounter != lastResultCounter)
    {
        lastResultCounter = resultCounter;
        holdUntilMs = nowMs + resultHoldMs;
        lastResultOk = resultOk;
        lastResultLimited = resultOk && resultLimited;
    }
    else if (measuring)
    {
        // A new measurement: the last one's limit no longer explains OUTPUT.
        lastResultLimited = false;
    }

    juce::String caption;
    bool lamp = false;

    // Measuring outranks a held result. The lamp blinks, lit during even-numbered half periods
    // counted from the clock's zero.
    if (measuring)
    {
        caption = "MATCHING";
        lamp = ((long long) std::floor (nowMs / blinkHalfPeriodMs)) % 2 == 0;
    }
    else if (nowMs < holdUntilMs)
    {
        // A held result shows NO SIGNAL when it failed, LIMITED when it succeeded but was limited,
        // and DONE otherwise. Only a success lights the lamp.
        caption = ! lastResultOk ? "NO SIGNAL" : lastResultLimited ? "LIMITED" : "DONE";
        lamp = lastResultOk;
    }
    else
    {
        caption = "LEVEL MATCH";
    }

    // Properties are written only when they differ, and the key is repainted only when its caption
    // or lamp state changes.
    if ((bool) key.getProperties().getWithDefault (matchLimitedProperty, false) != lastResultLimited)
        key.getProperties().set (matchLimitedProperty, lastResultLimited);

    const bool currentLamp = (bool) key.getProperties().getWithDefault (matchLampProperty, false);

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

    // Holding the key down also lights the lamp.
    const bool lit = (bool) key.getProperties().getWithDefault (matchLampProperty, false) || down;
    drawServiceLamp (g, bounds, lit, highlighted, { 0.0163f * bounds.getWidth(), 0.0035f * bounds.getHeight() });
    drawEngravedText (g, bounds, key.getButtonText());
}
} // namespace velmor
