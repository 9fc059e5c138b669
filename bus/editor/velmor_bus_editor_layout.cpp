/*
 * Places the editor's children for the current window size. resized scales the compare strip by
 * width over the design width and picks the nearest of three fixed layouts by window size. The
 * knobs, character keys, sweet, meter-view, level-match and scoreboard-reset controls take their
 * bounds from that layout's rects. The header keys and logo come from the shared header layout for
 * the width.
 */
#include "velmor/bus/editor/velmor_bus_editor.h"

#include "bus_look_and_feel.h"
#include "velmor/kit/widgets/header_layout.h"

#include <cstdlib>

namespace busDesign = velmor::design::bus;

int VelmorBusAudioProcessorEditor::findNearestInterfaceSize() const
{
    // Sizes are matched by width and height together; a tie keeps the
    // smaller size.
    int best = 0;
    // -1 means no layout has been measured yet.
    long long bestDistance = -1;
    for (int i = 0; i < 3; ++i)
    {
        const auto& entry = busDesign::layouts[(size_t) i];
        // The distance is the sum of the width and height differences. For example, 10 px wider
        // and 4 px shorter gives 14.
        const long long d = std::llabs ((long long) getWidth() - entry.width) + std::llabs ((long long) getHeight() - entry.height);
        if (bestDistance < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

const velmor::design::bus::Layout& VelmorBusAudioProcessorEditor::getCurrentLayout() const
{
    // The clamp keeps an out-of-range interfaceSize from indexing past the three layouts.
    return busDesign::layouts[(size_t) juce::jlimit (0, 2, interfaceSize)];
}

juce::Rectangle<int> VelmorBusAudioProcessorEditor::getLayoutRect (int index) const
{
    const auto r = getCurrentLayout().rects[(size_t) index];
    return { r.x, r.y, r.w, r.h };
}

void VelmorBusAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const float s = (float) w / velmor::design::designWidth;

    if (compareStrip != nullptr)
        compareStrip->setBounds (juce::roundToInt (busDesign::compareStrip.x * s), juce::roundToInt (busDesign::compareStrip.y * s),
                                 juce::roundToInt (busDesign::compareStrip.w * s), juce::roundToInt (busDesign::compareStrip.h * s));

    getOptionsPage()->setBounds (0, 0, w, h);

    // The nearest layout follows whatever size the window actually got. Shown metering is marked
    // invalid because the layout may have changed.
    interfaceSize = findNearestInterfaceSize();
    shownMeteringValid = false;

    const auto& header = velmor::getHeaderLayout (w);
    // Key i of the header layout goes to the i-th component in this array.
    juce::Component* headerKeys[] = { &aliveButton, &presetButton, &mixLinkButton, &optionsButton, &helpButton };
    for (int i = 0; i < 5; ++i)
        headerKeys[i]->setBounds (header.key (i));

    // The text-box font scales with width: 18 at 1408 px, with a floor of 12 reached below about
    // 939 px.
    const auto valueFont = BusLookAndFeel::makeValueFont (juce::jmax (18.0f * (float) w / 1408.0f, 12.0f));
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto& knob = knobs[(size_t) i];
        const auto r = getLayoutRect (busDesign::knobFirst + i);
        // The look reads the layout rect's own height from this property, because the bounds grow
        // by knobExtraHeight just below.
        knob.getProperties().set (BusLookAndFeel::knobHeightProperty, r.getHeight());
        knob.setBounds (r.withHeight (r.getHeight() + busDesign::knobExtraHeight (i, w)));
        // resized is called explicitly because setBounds skips it when the size is unchanged, and
        // the child labels must be laid out before their fonts are set.
        knob.resized();

        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                label->setFont (valueFont);
    }

    for (int i = 0; i < 3; ++i)
        characterButtons[(size_t) i].setBounds (getLayoutRect (busDesign::characterFirst + i));
    sweetButton.setBounds (getLayoutRect (busDesign::sweet));
    meterViewButton.setBounds (getLayoutRect (busDesign::meterView));
    gainMatchButton.setBounds (getLayoutRect (busDesign::gainMatch));
    // The reset button covers the whole scoreboard, so a click anywhere on it resets metering.
    scoreboardResetButton.setBounds (getLayoutRect (busDesign::scoreboard));

    logoButton.setBounds (header.logoArea());
}
