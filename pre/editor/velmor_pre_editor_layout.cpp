/*
 * Lays out the editor's controls for its current size and switches between the main page and the
 * options page. Most control rectangles come from design-space geometry multiplied by one uniform
 * scale, while the header controls and logo take their rectangles from the header layout for the
 * current width. resized also records the width class and pushes it to the options page.
 * updateOptionsVisibility swaps the main-page controls for the options page plus knobs 2 and 3,
 * and optionsVisibilityChanged follows it with a relayout and a full repaint.
 */
#include "velmor/pre/editor/velmor_pre_editor.h"

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/kit_fonts.h"

namespace d = velmor::design;

namespace
{
// Each value is scaled and rounded on its own, so at scale 1.5 a rect {10.4, 0, 20, 8} becomes
// {16, 0, 30, 12}; the far edge is not rounded separately.
juce::Rectangle<int> scaled (float s, d::Rect r)
{
    return { juce::roundToInt (r.x * s), juce::roundToInt (r.y * s), juce::roundToInt (r.w * s), juce::roundToInt (r.h * s) };
}

int interfaceSizeForWidth (int width)
{
    // Width classes: 0 below 1100 px, 1 from 1100 to 1499, 2 from 1500 up; e.g. 1280 gives 1.
    return width < 1100 ? 0 : (width < 1500 ? 1 : 2);
}

juce::Label* findValueBox (juce::Slider& slider)
{
    // Returns the first Label child, which is the value box of a JUCE slider that has a text box;
    // null when the slider has none.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

void VelmorPreAudioProcessorEditor::syncOptionsButtons()
{
    // Passes the width class from the last resize and the processor's current realtime and bounce
    // qualities, so the page's buttons follow changes made elsewhere.
    getOptionsPage()->syncButtons (interfaceSize, processorRef.getRealtimeQuality(), processorRef.getBounceQuality(), 0);
}

void VelmorPreAudioProcessorEditor::updateOptionsVisibility()
{
    const bool main = ! optionsShown;

    for (auto* c : std::initializer_list<juce::Component*> { &statusLabel, &knobs[0], &knobs[1], &lowCutButton, &lowCutSlider,
                                                             &gainMatchButton, &mixSlider })
        c->setVisible (main);
    for (auto& b : circuitButtons)
        b.setVisible (main);
    for (auto& b : slopeButtons)
        b.setVisible (main);

    // HEADROOM and TEXTURE live on the options page, above it.
    knobs[2].setVisible (! main);
    knobs[3].setVisible (! main);
    // The page covers the whole editor, as resized sets it to the full bounds.
    getOptionsPage()->setVisible (! main);

    syncOptionsButtons();
}

void VelmorPreAudioProcessorEditor::optionsVisibilityChanged()
{
    updateOptionsVisibility();
    // The full repaint is needed because the backdrop's cache key includes the page.
    resized();
    repaint();
}

void VelmorPreAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    interfaceSize = interfaceSizeForWidth (w);
    syncOptionsButtons();

    // The smaller ratio wins, so the layout keeps its aspect ratio and fits the tighter axis; a
    // window twice the design width at design height gets scale 1.
    const float s = juce::jmin ((float) h / d::designHeight, (float) w / d::designWidth);

    for (size_t k = 0; k < 4; ++k)
    {
        auto& knob = knobs[k];
        knob.setBounds (scaled (s, d::pre::knobBounds[k]));

        // The value box sits in the housing the artwork draws inside the knob.
        if (auto* box = findValueBox (knob))
        {
            const int W = knob.getWidth(), H = knob.getHeight();
            // The box takes 92/163 of the knob's width and is centred; a 163 px wide knob gets a
            // 92 px box at x 35.
            const int boxWidth = juce::roundToInt ((float) W * 92.0f / 163.0f);
            const bool small = k == d::pre::input || k == d::pre::output;
            // The input and output knobs use their own vertical fractions; a 106 px tall small
            // knob gets y 82 and height 13, and a 111 px tall large knob gets y 97 and height 13.
            const int y = juce::roundToInt ((float) H * (small ? 0.7735849f : 0.8738739f));
            const int height = juce::roundToInt ((float) H * (small ? 0.12264151f : 0.11711711f));
            // These bounds are relative to the knob, because the box is the knob's child.
            box->setBounds ((W - boxWidth) / 2, y, boxWidth, height);
        }
    }

    for (int i = 0; i < velmor::numCircuits; ++i)
        circuitButtons[(size_t) i].setBounds (scaled (s, d::pre::circuitKey (i)));

    lowCutButton.setBounds (scaled (s, d::pre::lowCutSwitch));
    lowCutSlider.setBounds (scaled (s, d::pre::lowCutSlider));
    for (size_t k = 0; k < 3; ++k)
        slopeButtons[k].setBounds (scaled (s, d::pre::slopeSwitches[k]));

    // Only the width and the x centre come from the gain-match design rect. The vertical centre is
    // taken from the low-cut switch, so the two line up after rounding. This requires that
    // lowCutButton is placed first.
    auto gainMatch = scaled (s, d::pre::gainMatchKey);
    const auto lowCut = lowCutButton.getBounds();
    gainMatchButton.setBounds (gainMatch.withCentre ({ gainMatch.getX() + gainMatch.getWidth() / 2,
                                                       lowCut.getY() + lowCut.getHeight() / 2 }));

    mixSlider.setBounds (scaled (s, d::pre::mixSlider));

    const auto& header = velmor::getHeaderLayout (w);
    juce::Component* headerControls[] = { &aliveButton, &presetBox, &mixLinkButton, &optionsButton, &helpButton };
    // header.key indices 0 to 4 follow the order of this array.
    for (int i = 0; i < 5; ++i)
        headerControls[i]->setBounds (header.key (i));

    logoLink.setBounds (header.logoArea());

    statusLabel.setBounds (scaled (s, d::pre::statusLabel));
    // The font size follows the scale, e.g. 14 at scale 1 and 21 at scale 1.5.
    statusLabel.setFont (velmor::makeKitFont (0, 14.0f * s, juce::Font::plain));

    getOptionsPage()->setBounds (0, 0, w, h);
}
