#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor
{
/** Caption and lamp of an editor's level-match key: MATCHING with a blinking
    lamp while the processor measures, DONE or NO SIGNAL for 2.2 s after a
    result, LEVEL MATCH otherwise. The lamp state lives on the key as the
    component property "matchLamp". */
class LevelMatchLamp
{
public:
    static constexpr double resultHoldMs = 2200.0;
    static constexpr double blinkHalfPeriodMs = 350.0;

    /** Sets the key's caption and "matchLamp"; repaints the key only when
        either changed. */
    void update (juce::Button& key, bool measuring, int resultCounter, bool resultOk);
    void update (juce::Button& key, bool measuring, int resultCounter, bool resultOk, double nowMs);

    int lastResultCounter = 0;
    double holdUntilMs = 0.0;
    bool lastResultOk = false;
};

/** The component property carrying a level-match key's lamp state. */
inline const juce::Identifier matchLampProperty { "matchLamp" };

/** Paints a level-match key: its face stretched over the whole key, the
    service lamp (lit by "matchLamp" or while held down) and the caption. */
void drawLevelMatchButton (juce::Graphics& g, juce::Button& key, const juce::Image& face, bool highlighted, bool down);
} // namespace velmor
