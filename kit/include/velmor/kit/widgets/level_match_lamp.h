#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** Caption and lamp of an editor's level-match key: MATCHING with a blinking
    lamp while the processor measures, DONE, LIMITED (a level was applied at
    the end of the output range) or NO SIGNAL for 2.2 s after a result, LEVEL
    MATCH otherwise. The lamp state lives on the key as the component property
    "matchLamp"; after a limited result, until the next measurement, the key
    carries "matchLimited" and its help says why. */
class LevelMatchLamp
{
public:
    static constexpr double resultHoldMs = 2200.0;
    static constexpr double blinkHalfPeriodMs = 350.0;

    /** Sets the key's caption and "matchLamp"; repaints the key only when
        either changed. */
    void update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, bool resultLimited);
    void update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, bool resultLimited, double nowMs);

    int lastResultCounter = 0;
    double holdUntilMs = 0.0;
    bool lastResultOk = false;
    bool lastResultLimited = false;
};

/** The component property carrying a level-match key's lamp state. */
inline const juce::Identifier matchLampProperty { "matchLamp" };

/** The component property marking a level-match key whose last result was
    limited by the output range (read by the help texts). */
inline const juce::Identifier matchLimitedProperty { "matchLimited" };

/** Paints a level-match key: its face stretched over the whole key, the
    service lamp (lit by "matchLamp" or while held down) and the caption. */
void drawLevelMatchButton (juce::Graphics& g, juce::Button& key, const juce::Image& face, bool highlighted, bool down);
} // namespace velmor
